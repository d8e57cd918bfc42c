#pragma once
// The acquisition window with its real workers on simulated devices (pseudo-terminals).
#include "tools/sim/CapnographSimulator.h"
#include "tests/fixtures/FakeD2xx.h"
#include "tools/sim/MonitorSimulator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSize>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "acquisition/Capnograph.h"
#include "app/SDIAppForm.h"
#include "app/TFormSaveStudy.h"
#include "tests/app/QtTestApplication.h"

// A simulated monitor (and, when asked, a CO2 sensor or a second monitor on the next ports) in a
// folder of their own; the window is driven through its dialogs as the user does.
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
        otherMonitor.Stop();
        otherMonitor.Unplug();
        unsetenv("VANTORIA_SERIAL_PORTS");
        std::filesystem::remove_all(dir);
    }

    std::string Port(const char* name) const { return (dir / name).string(); }
    void AddSensor()
    {
        ASSERT_TRUE(sensor.SetLinkPath(Port("co2")));
        ASSERT_TRUE(sensor.Plug()) << sensor.Error();
        sensor.Start();
        AddPort("co2");
        sensorAdded = true;
    }
    // A second monitor on the next port, unplugged until the test plugs it.
    void AddOtherMonitor()
    {
        ASSERT_TRUE(otherMonitor.SetLinkPath(Port("monitor2")));
        AddPort("monitor2");
    }
    // Appended piece by piece: GCC 12 at -O3 takes a literal put before a temporary string for an
    // overlapping copy (a false -Wrestrict).
    void AddPort(const char* name)
    {
        ports += ':';
        ports += Port(name);
    }
    // Recording by itself into the test's folder, or into one below it.
    void AutoStart(const std::filesystem::path& folder = {}) const { WriteSettings(1, folder); }
    // Start asks for the study (and, with a sensor, for its configuration); the folder is the test's.
    void WriteSettings(int autoStart, const std::filesystem::path& folder = {}) const
    {
        std::ofstream(MainSettings::SettingsFileName(false))
            << "[Config]\r\nautoStart=" << autoStart << "\r\n[General]\r\nsavePath="
            << (folder.empty() ? dir : folder).string() << "\r\n";
    }
    void OpenWindow(QSize size = QSize(1000, 700))
    {
        setenv("VANTORIA_SERIAL_PORTS", ports.c_str(), 1);
        ASSERT_TRUE(monitor.Plug()) << monitor.Error();
        monitor.Start(4.0);
        w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")},
                                          std::make_unique<FakeD2xx>());
        w->resize(size);
        w->show();
        if (sensorAdded)
            FailOnSensorMessage();
    }
    // A sensor that does not answer within its time-outs (a machine under heavy load) makes Start
    // show a modal message that nobody answers: the test fails with its text instead of waiting.
    void FailOnSensorMessage()
    {
        const auto sensorBox = [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && (box->text() == QString::fromLatin1(Capnograph::kNoData) ||
                           box->text() == QString::fromLatin1(Capnograph::kNotSynchronised))
                       ? box
                       : nullptr;
        };
        Once([sensorBox] { return sensorBox() != nullptr; },
             [sensorBox] {
                 QMessageBox* box = sensorBox();
                 ADD_FAILURE() << "the CO2 sensor's start showed: " << box->text().toStdString();
                 box->reject();
             });
    }
    // The study files of the test's folder, or of one below it (none while that folder is missing).
    std::vector<std::string> StudyFiles(const std::filesystem::path& folder = {}) const
    {
        std::vector<std::string> files;
        std::error_code missing;
        for (const auto& e : std::filesystem::directory_iterator(folder.empty() ? dir : folder, missing))
            if (e.path().extension() == ".vant")
                files.push_back(e.path().string());
        return files;
    }
    std::string StudyFile(const std::filesystem::path& folder = {}) const
    {
        const std::vector<std::string> files = StudyFiles(folder);
        return files.empty() ? std::string() : files.front();
    }

    QWidget* ToolBarButton(const char* action) const
    {
        auto* bar = w->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        return bar ? bar->widgetForAction(w->ToolButton(action)) : nullptr;
    }
    void ClickStart() const { QTest::mouseClick(ToolBarButton("ToolButton8"), Qt::LeftButton); }

    // Runs act once, on the GUI thread, at the first turn of whatever event loop runs (a dialog's
    // too) at which ready holds.
    void Once(std::function<bool()> ready, std::function<void()> act)
    {
        auto* timer = new QTimer(w.get());
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, ready = std::move(ready), act = std::move(act)] {
            if (!ready())
                return;
            timer->stop();
            act();
        });
        timer->start();
    }

    // Runs the event loop until the draw timer has ticked so many times more: what the window
    // draws at a tick is drawn by then.
    bool DrawTicksPass(unsigned ticks)
    {
        const unsigned until = w->Pacer().GetDrawTickCounter() + ticks;
        return ProcessEventsUntil([&] { return w->Pacer().GetDrawTickCounter() >= until; });
    }

    bool SaveStudyDialogShown() const { return w->SaveStudyDialog()->isVisible(); }

    // The weight typed into the save-study dialog, then OK.
    void AnswerSaveStudyDialog() const
    {
        TFormSaveStudy* dialog = w->SaveStudyDialog();
        auto* weight = dialog->findChild<QLineEdit*>(QStringLiteral("IbwNumberBox"));
        weight->setFocus();
        weight->selectAll();
        QTest::keyClicks(weight, QStringLiteral("70"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
    }

    // Start, the save-study dialog answered; returns once the recording runs.
    bool StartRecording()
    {
        Once([this] { return SaveStudyDialogShown(); }, [this] { AnswerSaveStudyDialog(); });
        QTimer::singleShot(0, w.get(), [this] { ClickStart(); });
        return ProcessEventsUntil([this] { return w->IsRecording(); });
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
    MonitorSimulator otherMonitor{Lung()};
    std::atomic<int> sensorCo2{3800}; // 38 mmHg
    CapnographSimulator sensor{[this] { return sensorCo2.load(); }};
    bool sensorAdded = false;
    std::unique_ptr<TSDIAppForm> w;
};
