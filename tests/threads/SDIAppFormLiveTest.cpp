// The acquisition window with its real workers: the simulated devices are found, the recording
// starts by itself, the draw timer moves the strips, and shutdown joins every worker.
#include "tests/fixtures/CapnographSimulator.h"
#include "tests/fixtures/FakeD2xx.h"
#include "tests/fixtures/MonitorSimulator.h"
#include "tests/fixtures/TestStudyReader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "app/SDIAppForm.h"
#include "app/TLinePlot.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "tests/app/QtTestApplication.h"

namespace {

// A simulated monitor (and, when asked, a CO2 sensor on the next port) in a folder of their own.
class LiveWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtTestApplication();
        char name[] = "/tmp/vantwinXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_TRUE(monitor.SetLinkPath(Port("monitor")));
        ports = Port("monitor");
        MainSettings::PrepareSettingsFile(false);
        std::remove(MainSettings::SettingsFileName(false).c_str());
    }
    void TearDown() override
    {
        w.reset();
        sensor.Stop();
        sensor.Unplug();
        monitor.Stop();
        monitor.Unplug();
        unsetenv("VANTORIA_SERIAL_PORTS");
        std::filesystem::remove_all(dir);
    }

    std::string Port(const char* name) const { return (dir / name).string(); }
    void AddSensor()
    {
        ASSERT_TRUE(sensor.SetLinkPath(Port("co2")));
        ASSERT_TRUE(sensor.Plug()) << sensor.Error();
        sensor.Start();
        ports += ":" + Port("co2");
    }
    // Recording by itself into the test's folder.
    void AutoStart() const
    {
        std::ofstream(MainSettings::SettingsFileName(false))
            << "[Config]\r\nautoStart=1\r\n[General]\r\nsavePath=" << dir.string() << "\r\n";
    }
    void OpenWindow()
    {
        setenv("VANTORIA_SERIAL_PORTS", ports.c_str(), 1);
        ASSERT_TRUE(monitor.Plug()) << monitor.Error();
        monitor.Start(4.0);
        w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")},
                                          std::make_unique<FakeD2xx>());
        w->resize(1000, 700);
        w->show();
    }
    std::string StudyFile() const
    {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".vant")
                return e.path().string();
        return {};
    }
    static SyntheticLungParams Lung()
    {
        SyntheticLungParams lung;
        lung.deviceType = 4;
        return lung;
    }

    std::filesystem::path dir;
    std::string ports;
    MonitorSimulator monitor{Lung()};
    CapnographSimulator sensor{[] { return 3800; }}; // 38 mmHg
    std::unique_ptr<TSDIAppForm> w;
};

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
