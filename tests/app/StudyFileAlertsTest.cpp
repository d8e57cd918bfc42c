#include "app/StudyFileAlerts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/StatusPanels.h"

namespace {

struct FakeWindow : AppCore::Window
{
    std::map<int, std::string> held;
    std::string caption = "Vantoria";
    std::vector<std::string> notices;

    void SetMonitorScales(double, double) override {}
    void SetStatusText(int, const std::string&) override {}
    void HoldStatusText(int panel, const std::string& text) override { held[panel] = text; }
    void ReleaseStatusText(int panel) override { held.erase(panel); }
    void SetCaption(const std::string& c) override { caption = c; }
    void ShowNotice(const std::string&, const std::string& text) override { notices.push_back(text); }
    std::string Panel() const { return held.count(kCapnographPanel) ? held.at(kCapnographPanel) : "(released)"; }
};

constexpr const char* kMarked = "Vantoria (STUDY NOT BEING RECORDED)";

// A file cut by another program is told at once: the held panel text and a notice that names the
// new file. The study goes on being recorded there, so the caption has no not-recorded mark, also
// after Stop; while no new file could be made yet, it has. What the cut file held is another
// program's, so the panel text stays until the next study.
TEST(StudyFileAlerts, ACutStudyIsMarkedNotRecordedOnlyWhileNoFileTakesIt)
{
    FakeWindow window;
    StudyFileAlerts alerts(window);
    alerts.StudyFileCut("/d/P.vant", StudyFile::Fate::Cut, "", 2049);
    EXPECT_EQ(window.caption, kMarked);
    EXPECT_EQ(window.Panel(), "Study file cut: /d/P.vant");
    EXPECT_EQ(window.notices.back(),
              "The study file \"/d/P.vant\" was cut short by another program: what it held is lost, and nothing more is "
              "written to it.\r\nThe recording goes on: its samples are kept for up to ten minutes and go into a new "
              "file as soon as one can be made.");

    alerts.StudyFileCut("/d/P.vant", StudyFile::Fate::Cut, "/d/P (after cut).vant", 2049);
    EXPECT_EQ(window.caption, "Vantoria");
    EXPECT_EQ(window.Panel(), "Study file cut: /d/P.vant");
    EXPECT_EQ(window.notices.back(),
              "The study file \"/d/P.vant\" was cut short by another program: what it held is lost, and nothing more is "
              "written to it.\r\nThe recording goes on in the new file \"/d/P (after cut).vant\", from 8.0 s of the "
              "recording on.");

    alerts.StudyFileClosedAfterCut("/d/P.vant", "/d/P (after cut).vant", 2049, 0);
    EXPECT_EQ(window.notices.back(), "The study was stopped. Its file \"/d/P.vant\" had been changed by another "
                                     "program; the new file \"/d/P (after cut).vant\" holds the study from 8.0 s of "
                                     "the recording on.");
    EXPECT_EQ(window.Panel(), "Study file cut: /d/P.vant");
    EXPECT_EQ(window.caption, "Vantoria");
    alerts.StudyFileCreated("/d/Q.vant", "");
    EXPECT_EQ(window.Panel(), "(released)");
}

// Each trouble's own words: a file another program wrote to, a cut found only at Stop, a name
// taken at Start, a removed study held past Stop and written later.
TEST(StudyFileAlerts, EachTroubleSaysWhatHappened)
{
    FakeWindow window;
    StudyFileAlerts alerts(window);
    alerts.StudyFileCut("/d/P.vant", StudyFile::Fate::Changed, "/d/P (after cut).vant", 257);
    EXPECT_EQ(window.Panel(), "Study file changed: /d/P.vant");
    EXPECT_EQ(window.notices.back(),
              "The study file \"/d/P.vant\" was written to by another program: it is left as that program made it, and "
              "nothing more is written to it.\r\nThe recording goes on in the new file \"/d/P (after cut).vant\", from "
              "1.0 s of the recording on.");

    alerts.StudyFileCutBeforeStop("/d/Q.vant", StudyFile::Fate::Cut);
    EXPECT_EQ(window.notices.back(), "The study was stopped. Its file \"/d/Q.vant\" was cut short by another program: "
                                     "what it held is lost. Nothing of the study was left to write after that.");

    alerts.StudyFileCreated("/d/R (2).vant", "/d/R.vant");
    EXPECT_EQ(window.notices.back(), "Another file has the name \"/d/R.vant\": it is left as it is, and the study is "
                                     "recorded beside it, in \"/d/R (2).vant\".");

    alerts.StudyFileRemoved("/d/S.vant");
    EXPECT_EQ(window.caption, kMarked);
    alerts.StudyFileHeld("/d/S.vant", 4 * 1024 * 1024 + 1);
    EXPECT_EQ(window.notices.back(),
              "The study was stopped before its file \"/d/S.vant\" could be written again. The study is held: as soon "
              "as 4.1 MB are free in \"/d\", it goes into a new file of that name. Closing Vantoria before then loses "
              "it.");
    alerts.StudyFileHeldWritten("/d/S.vant", "/d/S.vant");
    EXPECT_EQ(window.notices.back(), "The held study is written into the new file \"/d/S.vant\"; no sample was lost.");
    EXPECT_EQ(window.caption, "Vantoria");
    EXPECT_EQ(window.Panel(), "(released)");
}

// A disk that does not answer: the study is not on the disk meanwhile (the mark, the panel and a
// notice), and once everything held is written the user learns how long it took and what it cost.
TEST(StudyFileAlerts, ADiskThatDoesNotAnswerIsToldAndItsAnswerWithWhatItCost)
{
    FakeWindow window;
    StudyFileAlerts alerts(window);
    alerts.StudyFileNotAnswering("/d/P.vant", 3);
    EXPECT_EQ(window.caption, kMarked);
    EXPECT_EQ(window.Panel(), "Study file not answering: /d/P.vant");
    EXPECT_EQ(window.notices.back(), "The disk of the study file \"/d/P.vant\" has not answered for 3 s.\r\nThe "
                                     "recording goes on: its samples are held in memory, up to ten minutes of them, "
                                     "and written as soon as the disk answers.");
    alerts.StudyFileAnswersAgain("/d/P.vant", 14, 3584, 0);
    EXPECT_EQ(window.caption, "Vantoria");
    EXPECT_EQ(window.Panel(), "(released)");
    EXPECT_EQ(window.notices.back(), "The disk of the study file \"/d/P.vant\" answers again, after 14 s. The samples "
                                     "held meanwhile, 3584 samples (14.0 s) at the most, are written; no sample was "
                                     "lost.");

    // A write failure under way keeps the mark when the disk answers.
    alerts.StudyFileNotAnswering("/d/P.vant", 3);
    alerts.StudyFileWriteFailed("/d/P.vant");
    alerts.StudyFileAnswersAgain("/d/P.vant", 700, 153600, 640);
    EXPECT_EQ(window.caption, kMarked);
    EXPECT_EQ(window.Panel(), "Study file write failed: /d/P.vant");
    EXPECT_EQ(window.notices.back(), "The disk of the study file \"/d/P.vant\" answers again, after 700 s. The samples "
                                     "held meanwhile, 153600 samples (600.0 s) at the most, are written, but 640 "
                                     "samples (2.5 s) could not be held: the study has a gap.");
}

// A removed study written again beside a file that has taken its name: the user is told where.
TEST(StudyFileAlerts, RemovedStudyWrittenBesideAnotherFileSaysWhere)
{
    FakeWindow window;
    StudyFileAlerts alerts(window);
    alerts.StudyFileRemoved("/d/P.vant");
    alerts.StudyFileWrittenAgain("/d/P.vant", 0, "/d/P (2).vant");
    EXPECT_EQ(window.notices.back(), "The study file \"/d/P.vant\" was removed and another file has its name now; the "
                                     "study is written again into the new file \"/d/P (2).vant\" beside it; no sample "
                                     "was lost.");
    EXPECT_EQ(window.caption, "Vantoria");
    EXPECT_EQ(window.held.count(kCapnographPanel), 0u);
}

// What a quit waits for, in the box it shows meanwhile.
TEST(StudyFileAlerts, AQuitSaysWhatItWaitsFor)
{
    StudyFileWriter::Backlog frozen;
    frozen.writing = true;
    frozen.notAnswering = "/d/P.vant";
    frozen.heldPacks = 56;
    EXPECT_EQ(StudyFileAlerts::QuitWaitText(frozen),
              "The disk of the study file \"/d/P.vant\" does not answer. Vantoria ends as soon as it does and the "
              "samples held for it, 3584 samples (14.0 s), are written.\r\n\"Quit now\" ends Vantoria at once: what is "
              "held is lost.");
    StudyFileWriter::Backlog held;
    held.heldStudy = "/d/S.vant";
    held.roomNeeded = 10 * 1024 * 1024;
    EXPECT_EQ(StudyFileAlerts::QuitWaitText(held),
              "The study \"/d/S.vant\" is held until its disk has room for it: 10.0 MB are needed in \"/d\". Vantoria "
              "ends as soon as it is written.\r\n\"Quit now\" ends Vantoria at once: what is held is lost.");
}

} // namespace
