#include "app/StudyFileAlerts.h"

#include "acquisition/StudySpan.h"
#include "app/ProgramKind.h"
#include "app/StatusPanels.h"
#include "app/StudyControl.h"

#include <utility>

namespace {
std::string Quoted(const std::string& fileName) { return "\"" + fileName + "\""; }
} // namespace

StudyFileAlerts::StudyFileAlerts(AppCore::Window& window_) : window(window_) {}

void StudyFileAlerts::Trouble(const std::string& panelText, const std::string& message)
{
    window.HoldStatusText(kCapnographPanel, panelText);
    window.SetCaption(std::string(ProgramName(false)) + StudyControl::kNotRecordedMark);
    window.ShowNotice(kCaption, message);
}

void StudyFileAlerts::StudyFileWriteFailed(const std::string& fileName)
{
    Trouble(kWriteFailed + fileName,
            "The study file " + Quoted(fileName) +
                " could not be written.\r\nThe recording goes on: its samples are kept for up to ten minutes "
                "and written as soon as the file takes them again (is the disk full?).");
}

void StudyFileAlerts::StudyFileRemoved(const std::string& fileName)
{
    removed = true;
    Trouble(kRemoved + fileName, "The study file " + Quoted(fileName) +
                                     " was removed.\r\nThe recording goes on: as soon as its folder can be made "
                                     "again, the whole study goes into a new file of that name.");
}

void StudyFileAlerts::StudyFileWrittenAgain(const std::string& fileName, uint64_t lostSamples)
{
    window.ReleaseStatusText(kCapnographPanel);
    window.SetCaption(ProgramName(false));
    // The warning may not have been read yet: this text stands in for it.
    std::string text = "The study file " + Quoted(fileName) +
                       (std::exchange(removed, false) ? " was removed; it is written again into a new file of that name"
                                                      : " is written again");
    if (lostSamples == 0)
        text += "; no sample was lost.";
    else
        text += ", but " + StudySpanText(lostSamples) + " could not be kept: the study has a gap.";
    window.ShowNotice(kCaption, text);
}

void StudyFileAlerts::StudyFileClosedIncomplete(const std::string& fileName, uint64_t lostSamples, bool noFile)
{
    removed = false;
    if (noFile)
        window.ShowNotice(kCaption, "The study was stopped before its file " + Quoted(fileName) +
                                        " could be written again: the study is not saved, none of its " +
                                        StudySpanText(lostSamples) + ".");
    else
        window.ShowNotice(kCaption, "The study was stopped before its file " + Quoted(fileName) +
                                        " took all of it: " + StudySpanText(lostSamples) + " are not in it.");
}

// A new study begins with a file that holds its header: the old study's trouble is over.
void StudyFileAlerts::StudyFileCreated(const std::string&)
{
    removed = false;
    window.ReleaseStatusText(kCapnographPanel);
}
