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

void StudyFileAlerts::StudyFileCut(const std::string& fileName, const std::string& newName, uint64_t firstSample)
{
    std::string text = "The study file " + Quoted(fileName) +
                       " was cut short by another program: what it held is lost, and nothing more is written to it.";
    if (newName.empty())
        text += "\r\nThe recording goes on: its samples are kept for up to ten minutes and go into a new file as soon "
                "as one can be made.";
    else
        text += "\r\nThe recording goes on in the new file " + Quoted(newName) + ", from " +
                StudySecondsText(firstSample - 1) + " of the recording on.";
    Trouble(kCut + fileName, text);
}

void StudyFileAlerts::StudyFileWrittenAgain(const std::string& fileName, uint64_t lostSamples,
                                            const std::string& newName)
{
    window.ReleaseStatusText(kCapnographPanel);
    window.SetCaption(ProgramName(false));
    // The warning may not have been read yet: this text stands in for it.
    std::string text = "The study file " + Quoted(fileName);
    if (!std::exchange(removed, false))
        text += " is written again";
    else if (newName == fileName)
        text += " was removed; it is written again into a new file of that name";
    else
        text += " was removed and another file has its name now; the study is written again into the new file " +
                Quoted(newName) + " beside it";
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

void StudyFileAlerts::StudyFileClosedAfterCut(const std::string& fileName, const std::string& newName,
                                              uint64_t firstSample, uint64_t lostSamples)
{
    removed = false;
    std::string text = "The study was stopped. Its file " + Quoted(fileName) + " had been cut short by another program";
    if (newName.empty()) {
        text += ", and no new file could be made: the study is not saved.";
    } else {
        text += "; the new file " + Quoted(newName) + " holds the study from " + StudySecondsText(firstSample - 1) +
                " of the recording on";
        text += lostSamples == 0 ? "." : ", but for " + StudySpanText(lostSamples) + " that could not be written.";
    }
    window.ShowNotice(kCaption, text);
}

// A new study begins with a file that holds its header: the old study's trouble is over.
void StudyFileAlerts::StudyFileCreated(const std::string&)
{
    removed = false;
    window.ReleaseStatusText(kCapnographPanel);
}
