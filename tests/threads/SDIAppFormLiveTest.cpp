// The acquisition window with its real workers: the simulated devices are found, the recording
// starts by itself, the draw timer moves the strips, and shutdown joins every worker.
#include "tests/fixtures/TestStudyReader.h"
#include "tests/threads/LiveWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "app/SDIAppForm.h"
#include "app/TLinePlot.h"
#include "gui/TStripImage.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "tests/app/QtTestApplication.h"

namespace {

// While the program waits for its first recording, the once-a-second link test notices an
// unplugged monitor: Start goes off and the search runs until the monitor is back. First in the
// program: once a recording has advanced the display the watchdog is quiet for good.
TEST_F(LiveWindow, TheWatchdogFindsALostMonitorBeforeTheFirstRecording)
{
    if (TSDIAppForm::DisplayTickCount() != 0)
        GTEST_SKIP() << "a recording has advanced the display in this process";
    OpenWindow();
    QAction* start = w->ToolButton("ToolButton8");
    ASSERT_TRUE(ProcessEventsUntil([&] { return start->isEnabled(); }));
    monitor.Unplug();
    EXPECT_TRUE(ProcessEventsUntil([&] {
        w->CheckConnectionTimerTimer();
        return !start->isEnabled();
    }));
    ASSERT_TRUE(monitor.Plug()) << monitor.Error();
    EXPECT_TRUE(ProcessEventsUntil([&] { return start->isEnabled(); }));
    EXPECT_EQ(w->StatusText(1), "Ready to start acquisition.");
    w->Shutdown();
}

TEST_F(LiveWindow, RecordsFromTheMonitorAndShutsDownItsWorkers)
{
    AutoStart();
    OpenWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->IsRecording(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->Plot(kFlow)->GetSampleCount() > 600; }));
    EXPECT_GT(w->Plot(kFlow)->GetSweepX(), w->Plot(kFlow)->GetLeftMargin() + 2);
    EXPECT_GT(TSDIAppForm::DisplayTickCount(), 0u);
    EXPECT_TRUE(w->ToolButton("ToolButton10")->isEnabled());

    w->ToolButton10Click();
    EXPECT_FALSE(w->IsRecording());
    w->Shutdown();
    w.reset();
    EXPECT_FALSE(StudyFile().empty());
}

// Start resets the strips but keeps the margin the window's height gives: the axis numbers stay
// clear of the strip names, and every strip's axis looks as it did before.
TEST_F(LiveWindow, StartKeepsTheAxisOfTheWindowSize)
{
    WriteSettings(0);
    OpenWindow(QSize(1222, 608)); // the form's own size
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->ToolButton("ToolButton8")->isEnabled(); }));
    QTest::qWait(100); // a few draw ticks
    const int margin = w->Plot(kFlow)->GetLeftMargin();
    ASSERT_EQ(margin, std::min(w->height() / 46, 17) + 42);
    std::vector<QImage> axes;
    for (int n = 3; n <= 10; ++n)
        axes.push_back(w->StripImage(n)->Image().copy(0, 0, margin + 1, w->StripImage(n)->height()));

    ASSERT_TRUE(StartRecording());
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->Plot(kFlow)->GetSampleCount() > 300; }));
    QTest::qWait(100);
    for (int n = 3; n <= 10; ++n) {
        EXPECT_EQ(w->Strips().StripByNumber(n)->GetLeftMargin(), margin) << n;
        EXPECT_TRUE(w->StripImage(n)->Image().copy(0, 0, margin + 1, w->StripImage(n)->height()) == axes[size_t(n - 3)])
            << "the axis of strip " << n;
    }
    w->ToolButton10Click();
}

// Both devices side by side: the sensor is found on the port after the monitor's (number 1), its
// port shows in the status bar, the recording's CO2 channel follows it and the study file says a
// sensor was open.
TEST_F(LiveWindow, RecordsTheCo2SensorBesideTheMonitor)
{
    AddSensor();
    AutoStart();
    OpenWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->IsRecording(); }));
    EXPECT_TRUE(ProcessEventsUntil([&] { return w->StatusText(4) == "CO2 [1]"; })) << w->StatusText(4).toStdString();
    TDataBuffer* co2 = w->Study()->GetLiveSignals()->GetCO2Buffer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return co2->GetCount() > 512 && co2->GetLast() == 3800; }));
    w->ToolButton10Click();
    w->Shutdown();
    w.reset();
    const std::string study = StudyFile();
    ASSERT_FALSE(study.empty());
    const TestStudyReader file(TestStudyReader::LoadFile(study));
    EXPECT_EQ(file.header.options[0], 1) << "the CO2-port flag";
}

} // namespace
