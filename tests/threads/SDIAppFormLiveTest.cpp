// The acquisition window with its real workers: the simulated monitor is found, the recording
// starts by itself, the draw timer moves the strips, and shutdown joins every worker.
#include "tests/fixtures/FakeD2xx.h"
#include "tests/fixtures/CapnographSimulator.h"
#include "tests/fixtures/MonitorSimulator.h"
#include "tests/fixtures/TestStudyReader.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <cstdio>
#include <chrono>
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

// While the program waits for its first recording, the once-a-second link test notices an
// unplugged monitor: Start goes off and the search runs until the monitor is back.
TEST(LiveWindow, TheWatchdogFindsALostMonitorBeforeTheFirstRecording)
{
    QtTestApplication();
    if (TSDIAppForm::DisplayTickCount() != 0)
        GTEST_SKIP() << "a recording has advanced the display in this process: the watchdog is quiet for good";
    char name[] = "/tmp/vantwatchXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path dir = name;
    const std::string port = (dir / "monitor").string();
    SyntheticLungParams lung;
    lung.deviceType = 4;
    MonitorSimulator monitor(lung);
    ASSERT_TRUE(monitor.SetLinkPath(port));
    setenv("VANTORIA_SERIAL_PORTS", port.c_str(), 1);
    ASSERT_TRUE(monitor.Plug()) << monitor.Error();
    monitor.Start(4.0);
    MainSettings::PrepareSettingsFile(false);
    std::remove(MainSettings::SettingsFileName(false).c_str());

    auto w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")},
                                           std::make_unique<FakeD2xx>());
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
    w.reset();
    monitor.Stop();
    monitor.Unplug();
    unsetenv("VANTORIA_SERIAL_PORTS");
    std::filesystem::remove_all(dir);
}

TEST(LiveWindow, RecordsFromTheMonitorAndShutsDownItsWorkers)
{
    QtTestApplication();
    char name[] = "/tmp/vantwinXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path dir = name;
    const std::string port = (dir / "monitor").string();

    SyntheticLungParams lung;
    lung.deviceType = 4;
    MonitorSimulator monitor(lung);
    ASSERT_TRUE(monitor.SetLinkPath(port));
    setenv("VANTORIA_SERIAL_PORTS", port.c_str(), 1);
    ASSERT_TRUE(monitor.Plug()) << monitor.Error();
    monitor.Start(4.0);

    MainSettings::PrepareSettingsFile(false);
    std::ofstream(MainSettings::SettingsFileName(false))
        << "[Config]\r\nautoStart=1\r\n[General]\r\nsavePath=" << dir.string() << "\r\n";

    auto w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")}, std::make_unique<FakeD2xx>());
    w->resize(1000, 700);
    w->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->IsRecording(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->Plot(kFlow)->GetSampleCount() > 600; }));
    EXPECT_GT(w->Plot(kFlow)->GetSweepX(), w->Plot(kFlow)->GetLeftMargin() + 2);
    EXPECT_GT(TSDIAppForm::DisplayTickCount(), 0u);
    EXPECT_TRUE(w->ToolButton("ToolButton10")->isEnabled());

    w->ToolButton10Click();
    EXPECT_FALSE(w->IsRecording());
    w->Shutdown();
    w.reset();

    monitor.Stop();
    monitor.Unplug();
    unsetenv("VANTORIA_SERIAL_PORTS");
    bool studyFile = false;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        studyFile = studyFile || e.path().extension() == ".vant";
    EXPECT_TRUE(studyFile);
    std::filesystem::remove_all(dir);
}

// Both devices side by side: the sensor is found on the port after the monitor's (number 1), its port shows in
// the status bar, the recording's CO2 channel follows it and the study file says a sensor was open.
TEST(LiveWindow, RecordsTheCo2SensorBesideTheMonitor)
{
    QtTestApplication();
    char name[] = "/tmp/vantwinco2XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path dir = name;
    const std::string monitorPort = (dir / "monitor").string(), sensorPort = (dir / "co2").string();

    SyntheticLungParams lung;
    lung.deviceType = 4;
    MonitorSimulator monitor(lung);
    CapnographSimulator sensor([] { return 3800; }); // 38 mmHg
    ASSERT_TRUE(monitor.SetLinkPath(monitorPort));
    ASSERT_TRUE(sensor.SetLinkPath(sensorPort));
    setenv("VANTORIA_SERIAL_PORTS", (monitorPort + ":" + sensorPort).c_str(), 1);
    ASSERT_TRUE(monitor.Plug()) << monitor.Error();
    ASSERT_TRUE(sensor.Plug()) << sensor.Error();
    monitor.Start(4.0);
    sensor.Start();

    MainSettings::PrepareSettingsFile(false);
    std::ofstream(MainSettings::SettingsFileName(false))
        << "[Config]\r\nautoStart=1\r\n[General]\r\nsavePath=" << dir.string() << "\r\n";

    auto w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")},
                                           std::make_unique<FakeD2xx>());
    w->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->IsRecording(); }));
    EXPECT_TRUE(ProcessEventsUntil([&] { return w->StatusText(4) == "CO2 [1]"; })) << w->StatusText(4).toStdString();
    TDataBuffer* co2 = w->Study()->GetLiveSignals()->GetCO2Buffer();
    ASSERT_TRUE(ProcessEventsUntil([&] { return co2->GetCount() > 512 && co2->GetLast() == 3800; }));
    w->ToolButton10Click();
    w->Shutdown();
    w.reset();

    sensor.Stop();
    sensor.Unplug();
    monitor.Stop();
    monitor.Unplug();
    unsetenv("VANTORIA_SERIAL_PORTS");
    std::string study;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".vant")
            study = e.path().string();
    ASSERT_FALSE(study.empty());
    const TestStudyReader file(TestStudyReader::LoadFile(study));
    EXPECT_EQ(file.header.options[0], 1) << "the CO2-port flag";
    std::filesystem::remove_all(dir);
}

}  // namespace
