// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tests/fixtures/StudyRecorder.h"
#include "tests/fixtures/SyntheticLung.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/SDIAppForm.h"
#include "app/TLinePlot.h"
#include "app/TStripImage.h"
#include "review/qt/ReviewBehaviour.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "tests/app/QtTestApplication.h"

namespace {

TEST(ReviewWindow, StartsWithTheReviewLayout)
{
    QtTestApplication();
    std::remove(MainSettings::SettingsFileName(true).c_str());
    TSDIAppForm w(ProgramKind::Review, QStringList{QStringLiteral("vantorecap"), QStringLiteral("/data/study.vant")});
    w.DrawTimer()->stop();
    EXPECT_EQ(w.windowTitle(), "Vantorecap");
    EXPECT_EQ(w.DrawTimer()->interval(), 40);
    for (const char* hidden : {"ToolButton8", "ToolButton10", "ToolButton1", "ToolButton3", "ToolButton24", "ToolButton29"})
        EXPECT_FALSE(w.ToolButton(hidden)->isVisible()) << hidden;
    for (const char* shown : {"ToolButton26", "ToolButton34", "ToolButton27", "ToolButton4"})
        EXPECT_TRUE(w.ToolButton(shown)->isVisible()) << shown;
    EXPECT_TRUE(w.findChild<QWidget*>("ParamsGridPanel")->isHidden());
    EXPECT_FALSE(w.findChild<QScrollBar*>("ReviewSrcollBar")->isHidden());
    EXPECT_NE(w.ReplayEncoder(), nullptr);
    EXPECT_EQ(w.CommandLineArgument(), "/data/study.vant");
    EXPECT_EQ(w.Strips().GetVisibleStripCount(), 8);
    // Its own settings file in the same folder.
    EXPECT_EQ(w.Settings().FileName(), MainSettings::SettingsFolder() + "Vantorecap_1.38b.ini");
    EXPECT_FALSE(w.Settings().ReadBool("View", "Signal0", true));
}

}  // namespace

namespace {

TEST(ReviewWindow, OpensItsCommandLineStudyAndShowsItInWindowMode)
{
    QtTestApplication();
    char name[] = "/tmp/vantrevXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string path = std::string(name) + "/lung.vant";
    {
        StudyRecorder recorder(path);
        ASSERT_TRUE(recorder.Started());
        recorder.Announce(4);
        SyntheticLungParams params;
        params.deviceType = 4;
        SyntheticLung lung(params);
        for (const LungSample& s : lung.Generate(40.0))
            recorder.Frame(s);
        recorder.Stop();
    }

    TSDIAppForm w(ProgramKind::Review, QStringList{QStringLiteral("vantorecap"), QString::fromStdString("\"" + path + "\"")});
    w.DrawTimer()->stop();
    w.resize(1000, 700);
    w.show();
    for (int i = 0; i < 42; ++i)  // the study opens once 40 counted ticks have passed
        w.DrawTimerTimer();
    EXPECT_EQ(w.Review()->StudyPath().toStdString(), path);
    EXPECT_FALSE(w.Review()->IsTextStudy());
    ASSERT_TRUE(ProcessEventsUntil([&] { return w.Review()->IsStudyLoaded(); }));
    EXPECT_EQ(w.windowTitle().toStdString(), "Vantorecap - " + path);
    w.DrawTimerTimer();
    w.DrawTimerTimer();

    TLinePlot& flow = *w.Plot(kFlow);
    EXPECT_EQ(flow.GetDisplayMode(), PlotDisplayMode::Window);
    EXPECT_GT(flow.GetSampleCount(), 40u * 256 - 512);
    EXPECT_EQ(flow.GetSignalScale(), 16.0);
    EXPECT_GT(w.findChild<QScrollBar*>("ReviewSrcollBar")->maximum(), 0);
    EXPECT_NE(w.Study()->GetFirstBreath(), nullptr);

    // The window start follows the scroll bar.
    w.findChild<QScrollBar*>("ReviewSrcollBar")->setValue(3);
    EXPECT_EQ(flow.GetWindowStart(), 3u * 256);

    // The flow curve is drawn from the margin on.
    const QImage& picture = w.StripImage(4)->Image();
    int curve = 0;
    for (int x = flow.GetLeftMargin() + 2; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            curve += picture.pixelColor(x, y) == QColor(0, 255, 0);
    EXPECT_GT(curve, picture.width() / 2);

    // Ctrl+A marks every breath, the second unmarks them.
    EXPECT_FALSE(w.AllBreathsMarked());
    w.MarkAllBreaths();
    EXPECT_TRUE(w.AllBreathsMarked());
    w.UnmarkAllBreaths();
    EXPECT_FALSE(w.Study()->GetFirstBreath()->IsMarked());

    w.Shutdown();
    std::filesystem::remove_all(name);
}

}  // namespace
