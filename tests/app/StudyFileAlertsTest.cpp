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
    std::string caption;
    std::vector<std::string> notices;

    void SetMonitorScales(double, double) override {}
    void SetStatusText(int, const std::string&) override {}
    void HoldStatusText(int panel, const std::string& text) override { held[panel] = text; }
    void ReleaseStatusText(int panel) override { held.erase(panel); }
    void SetCaption(const std::string& c) override { caption = c; }
    void ShowNotice(const std::string&, const std::string& text) override { notices.push_back(text); }
};

// A file cut by another program is told at once, like a removal: the caption's mark, the held
// panel text and a notice that names the new file. What the cut file held is lost, so the mark
// and the text stay until the next study.
TEST(StudyFileAlerts, CutFileIsToldAtOnceAndStaysToldUntilTheNextStudy)
{
    FakeWindow window;
    StudyFileAlerts alerts(window);
    alerts.StudyFileCut("/d/P.vant", "/d/P (after cut).vant", 2049);
    EXPECT_EQ(window.caption, "Vantoria (STUDY NOT BEING RECORDED)");
    EXPECT_EQ(window.held[kCapnographPanel], "Study file cut: /d/P.vant");
    ASSERT_EQ(window.notices.size(), 1u);
    EXPECT_EQ(window.notices[0],
              "The study file \"/d/P.vant\" was cut short by another program: what it held is lost, and nothing more is "
              "written to it.\r\nThe recording goes on in the new file \"/d/P (after cut).vant\", from 8.0 s of the "
              "recording on.");

    alerts.StudyFileClosedAfterCut("/d/P.vant", "/d/P (after cut).vant", 2049, 0);
    EXPECT_EQ(window.notices.back(), "The study was stopped. Its file \"/d/P.vant\" had been cut short by another "
                                     "program; the new file \"/d/P (after cut).vant\" holds the study from 8.0 s of "
                                     "the recording on.");
    EXPECT_EQ(window.held[kCapnographPanel], "Study file cut: /d/P.vant");
    EXPECT_EQ(window.caption, "Vantoria (STUDY NOT BEING RECORDED)");
    alerts.StudyFileCreated("/d/Q.vant");
    EXPECT_EQ(window.held.count(kCapnographPanel), 0u);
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

} // namespace
