/*
 * Turns the study file writer's reports into notices for the user. Each report shows a box through
 * the window, and reports that start or end a trouble also update the list of troubles. Begin
 * replaces any earlier trouble of the same kind and appends the new one, End removes a kind, and
 * Show redraws from the list: the newest trouble's text is held in the capnograph panel, and the
 * caption carries the not-recorded mark while any trouble has it set. Methods that change the list
 * take the mutex first, since reports come from several threads; those that only show a box do
 * not. StudyFileCreated clears the list, ending every trouble of the previous study.
 */
#include "app/StudyFileAlerts.h"

#include <algorithm>

#include "acquisition/StudySpan.h"
#include "app/ProgramKind.h"
#include "app/StatusPanels.h"
#include "app/StudyControl.h"

namespace {

std::string Quoted(const std::string& fileName) { return "\"" + fileName + "\""; }

// The folder part of a path, for the texts: "a/b.dat" gives "a", "/b.dat" gives "/" so the root
// stays visible, and a bare name without a slash gives ".".
std::string Folder(const std::string& fileName)
{
    const size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash == 0 ? 1 : slash);
}

// What another program did to the file.
std::string WhatWasDone(StudyFile::Fate how)
{
    return how == StudyFile::Fate::Cut ? "was cut short by another program: what it held is lost"
                                       : "was written to by another program: it is left as that program made it";
}

// Ends a notice's sentence: with no loss it only closes the sentence; otherwise it names the lost
// span and the gap, with verb filling "could not be ...".
std::string LostText(uint64_t lostSamples, const char* verb)
{
    if (lostSamples == 0)
        return "; no sample was lost.";
    return ", but " + StudySpanText(lostSamples) + " could not be " + verb + ": the study has a gap.";
}

} // namespace

StudyFileAlerts::StudyFileAlerts(AppCore::Window& window_) : window(window_) {}

// Builds the quit box text from the writer's backlog. A disk that does not answer is told in
// preference to an ordinary write in progress, and a held study adds its own line, joined by CRLF.
// The last line always names the quit-now button, so an empty backlog still yields that line,
// after a leading line break.
std::string StudyFileAlerts::QuitWaitText(const StudyFileWriter::Backlog& backlog)
{
    const std::string program = ProgramName(false);
    std::string text;
    if (!backlog.notAnswering.empty())
        text = "The disk of the study file " + Quoted(backlog.notAnswering) + " does not answer. " + program +
               " ends as soon as it does and the samples held for it, " +
               StudySpanText(backlog.heldPacks * Block::kSamples) + ", are written.";
    else if (backlog.writing)
        text = "The study file is being written. " + program + " ends as soon as it is.";
    if (!backlog.heldStudy.empty())
        text += (text.empty() ? "" : "\r\n") + std::string("The study ") + Quoted(backlog.heldStudy) +
                " is held until its disk has room for it: " + DiskSpaceText(backlog.roomNeeded) + " are needed in " +
                Quoted(Folder(backlog.heldStudy)) + ". " + program + " ends as soon as it is written.";
    return text + "\r\n\"" + kQuitNow + "\" ends " + program + " at once: what is held is lost.";
}

// Ending the kind first keeps at most one trouble per kind and moves a trouble that is told again
// to the back, so it becomes the one shown in the panel.
void StudyFileAlerts::Begin(Kind kind, const std::string& fileName, const std::string& panelText, bool notRecorded)
{
    End(kind);
    troubles.push_back({kind, fileName, panelText, notRecorded});
    Show();
}

void StudyFileAlerts::End(Kind kind)
{
    std::erase_if(troubles, [kind](const Trouble& t) { return t.kind == kind; });
}

bool StudyFileAlerts::Has(Kind kind) const
{
    return std::ranges::any_of(troubles, [kind](const Trouble& t) { return t.kind == kind; });
}

// Redraws from the list alone, so it must follow every change to it: an empty list lets the panel
// go back to its ordinary text; otherwise the newest trouble's text is held there.
void StudyFileAlerts::Show()
{
    if (troubles.empty())
        window.ReleaseStatusText(kCapnographPanel);
    else
        window.HoldStatusText(kCapnographPanel, troubles.back().panelText);
    // The caption is rewritten each time, so the mark disappears as soon as no remaining trouble
    // has notRecorded set.
    const bool notRecorded = std::ranges::any_of(troubles, [](const Trouble& t) { return t.notRecorded; });
    window.SetCaption(std::string(ProgramName(false)) + (notRecorded ? StudyControl::kNotRecordedMark : ""));
}

void StudyFileAlerts::StudyFileWriteFailed(const std::string& fileName)
{
    std::lock_guard<std::mutex> guard(lock);
    // Nothing reaches the file while writes fail, so this trouble sets the not-recorded mark.
    Begin(Kind::Failed, fileName, kWriteFailed + fileName, true);
    window.ShowNotice(kCaption,
                      "The study file " + Quoted(fileName) +
                          " could not be written.\r\nThe recording goes on: its samples are kept for up to ten minutes "
                          "and written as soon as the file takes them again (is the disk full?).");
}

void StudyFileAlerts::StudyFileRemoved(const std::string& fileName)
{
    std::lock_guard<std::mutex> guard(lock);
    Begin(Kind::Removed, fileName, kRemoved + fileName, true);
    window.ShowNotice(kCaption, "The study file " + Quoted(fileName) +
                                    " was removed.\r\nThe recording goes on: as soon as its folder can be made "
                                    "again, the whole study goes into a new file of that name.");
}

void StudyFileAlerts::StudyFileCut(const std::string& fileName, StudyFile::Fate how, const std::string& newName,
                                   uint64_t firstSample)
{
    std::lock_guard<std::mutex> guard(lock);
    // The failures were the cut file's; what they kept goes on into the new file.
    End(Kind::Failed);
    // Recorded again once the new file is made.
    Begin(Kind::Cut, fileName, (how == StudyFile::Fate::Cut ? kCut : kChanged) + fileName, newName.empty());
    std::string text = "The study file " + Quoted(fileName) + " " + WhatWasDone(how) + ", and nothing more is written to it.";
    // An empty newName means no replacement file exists yet, so the text promises the ten-minute
    // hold instead of naming a file.
    if (newName.empty())
        text += "\r\nThe recording goes on: its samples are kept for up to ten minutes and go into a new file as soon "
                "as one can be made.";
    else
        text += "\r\nThe recording goes on in the new file " + Quoted(newName) + ", from " +
                StudySecondsText(firstSample - 1) + " of the recording on.";
    window.ShowNotice(kCaption, text);
}

void StudyFileAlerts::StudyFileWrittenAgain(const std::string& fileName, uint64_t lostSamples,
                                            const std::string& newName)
{
    std::lock_guard<std::mutex> guard(lock);
    // Read before End removes it: whether the file had been removed picks the wording below.
    const bool removed = Has(Kind::Removed);
    End(Kind::Failed);
    End(Kind::Removed);
    Show();
    // The warning may not have been read yet: this text stands in for it.
    std::string text = "The study file " + Quoted(fileName);
    if (!removed)
        text += " is written again";
    else if (newName == fileName)
        text += " was removed; it is written again into a new file of that name";
    else
        text += " was removed and another file has its name now; the study is written again into the new file " +
                Quoted(newName) + " beside it";
    window.ShowNotice(kCaption, text + LostText(lostSamples, "kept"));
}

// Touches no trouble, so it takes no lock and leaves the panel and the caption as they are.
void StudyFileAlerts::StudyFileClosedIncomplete(const std::string& fileName, uint64_t lostSamples)
{
    window.ShowNotice(kCaption, "The study was stopped before its file " + Quoted(fileName) +
                                    " took all of it: " + StudySpanText(lostSamples) + " are not in it.");
}

void StudyFileAlerts::StudyFileHeld(const std::string& fileName, uint64_t roomNeeded)
{
    // Shown after a stop; DiskSpaceText gives the room needed, and Folder names where it must be
    // found.
    window.ShowNotice(kCaption, "The study was stopped before its file " + Quoted(fileName) +
                                    " could be written again. The study is held: as soon as " + DiskSpaceText(roomNeeded) +
                                    " are free in " + Quoted(Folder(fileName)) +
                                    ", it goes into a new file of that name. Closing " + ProgramName(false) +
                                    " before then loses it.");
}

void StudyFileAlerts::StudyFileHeldWritten(const std::string& fileName, const std::string& newName)
{
    std::lock_guard<std::mutex> guard(lock);
    // Still told unless a new study has begun since.
    if (std::ranges::any_of(troubles, [&](const Trouble& t) { return t.kind == Kind::Removed && t.fileName == fileName; })) {
        End(Kind::Removed);
        Show();
    }
    std::string text = "The held study is written into the new file " + Quoted(newName);
    // Only when the name was taken by another file does the text say that the study went beside
    // it.
    if (newName != fileName)
        text += " beside " + Quoted(fileName) + ", which another file has taken the name of";
    window.ShowNotice(kCaption, text + "; no sample was lost.");
}

void StudyFileAlerts::StudyFileClosedAfterCut(const std::string& fileName, const std::string& newName,
                                              uint64_t firstSample, uint64_t lostSamples)
{
    // Only a box, no lock. With an empty newName, everything from firstSample on is reported as
    // unsaved; otherwise the new file holds it, less any lostSamples.
    std::string text = "The study was stopped. Its file " + Quoted(fileName) + " had been changed by another program";
    if (newName.empty()) {
        text += ", and no new file could be made for what came after: the study from " +
                StudySecondsText(firstSample - 1) + " of the recording on is not saved.";
    } else {
        text += "; the new file " + Quoted(newName) + " holds the study from " + StudySecondsText(firstSample - 1) +
                " of the recording on";
        text += lostSamples == 0 ? "." : ", but for " + StudySpanText(lostSamples) + " that could not be written.";
    }
    window.ShowNotice(kCaption, text);
}

void StudyFileAlerts::StudyFileCutBeforeStop(const std::string& fileName, StudyFile::Fate how)
{
    std::lock_guard<std::mutex> guard(lock);
    // Unlike StudyFileCut, this trouble never sets the not-recorded mark, because the study has
    // already stopped. It stays listed until the next StudyFileCreated.
    Begin(Kind::Cut, fileName, (how == StudyFile::Fate::Cut ? kCut : kChanged) + fileName, false);
    window.ShowNotice(kCaption, "The study was stopped. Its file " + Quoted(fileName) + " " + WhatWasDone(how) +
                                    ". Nothing of the study was left to write after that.");
}

// A new study begins with a file that holds its header: the old study's trouble is over.
void StudyFileAlerts::StudyFileCreated(const std::string& fileName, const std::string& wantedName)
{
    std::lock_guard<std::mutex> guard(lock);
    // Every trouble ends here, including a Cut one, which no other report removes except a new
    // Cut.
    troubles.clear();
    window.ReleaseStatusText(kCapnographPanel);
    // A non-empty wantedName means the intended name was taken, so the file was made under
    // fileName instead.
    if (!wantedName.empty())
        window.ShowNotice(kCaption, "Another file has the name " + Quoted(wantedName) +
                                        ": it is left as it is, and the study is recorded beside it, in " +
                                        Quoted(fileName) + ".");
}

void StudyFileAlerts::StudyFileNotAnswering(const std::string& fileName, int seconds)
{
    std::lock_guard<std::mutex> guard(lock);
    // A disk that does not answer counts as not recorded: the samples are held in memory rather
    // than written.
    Begin(Kind::Stalled, fileName, kNotAnswering + fileName, true);
    window.ShowNotice(kCaption, "The disk of the study file " + Quoted(fileName) + " has not answered for " +
                                    std::to_string(seconds) +
                                    " s.\r\nThe recording goes on: its samples are held in memory, up to ten minutes "
                                    "of them, and written as soon as the disk answers.");
}

void StudyFileAlerts::StudyFileAnswersAgain(const std::string& fileName, int seconds, uint64_t heldSamples,
                                            uint64_t lostSamples)
{
    std::lock_guard<std::mutex> guard(lock);
    // Ends only the Stalled trouble; failures, removals or cuts told meanwhile stay shown.
    End(Kind::Stalled);
    Show();
    window.ShowNotice(kCaption, "The disk of the study file " + Quoted(fileName) + " answers again, after " +
                                    std::to_string(seconds) + " s. The samples held meanwhile, " +
                                    StudySpanText(heldSamples) + " at the most, are written" +
                                    LostText(lostSamples, "held"));
}
