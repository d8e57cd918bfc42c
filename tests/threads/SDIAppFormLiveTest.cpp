// The acquisition window with its real workers: the simulated devices are found, the recording
// starts by itself, the draw timer moves the strips, and shutdown joins every worker.
#include "tests/fixtures/TestStudyReader.h"
#include "tests/fixtures/WaitUntil.h"
#include "tests/threads/LoopDisk.h"
#include "tests/threads/LiveWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>
#include <csignal>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

#include "acquisition/Capnograph.h"
#include "app/SDIAppForm.h"
#include "app/StatusPanels.h"
#include "app/TLinePlot.h"
#include "gui/TStripImage.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "tests/app/QtTestApplication.h"

namespace {

// The simulated lung breathes 15 times a minute, 256 samples a second.
constexpr uint32_t kBreathSamples = 1024;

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
    ASSERT_TRUE(DrawTicksPass(3));
    const int margin = w->Plot(kFlow)->GetLeftMargin();
    ASSERT_EQ(margin, std::min(w->height() / 46, 17) + 42);
    std::vector<QImage> axes;
    for (int n = 3; n <= 10; ++n)
        axes.push_back(w->StripImage(n)->Image().copy(0, 0, margin + 1, w->StripImage(n)->height()));

    ASSERT_TRUE(StartRecording());
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->Plot(kFlow)->GetSampleCount() > 300; }));
    ASSERT_TRUE(DrawTicksPass(3));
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

// Stop empties the CO2 sensor's status panel for good: the sensor goes on streaming, its status
// changes, and the panel stays empty.
TEST_F(LiveWindow, StopEmptiesTheCo2StatusPanel)
{
    AddSensor();
    AutoStart();
    OpenWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->IsRecording(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->StatusText(kCo2StatusPanel) == "|"; }))
        << w->StatusText(kCo2StatusPanel).toStdString();
    w->ToolButton10Click();
    sensor.SetStatus(0, 0x09);
    // The packet that brings the new status, and one after it: the reader has dealt with the first.
    Capnograph* reader = w->Core().CO2Sensor();
    ASSERT_NE(reader, nullptr);
    for (int value : {3900, 3901}) {
        sensorCo2 = value;
        ASSERT_TRUE(ProcessEventsUntil([&] { return reader->LatestCo2() == value; }));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(w->StatusText(kCo2StatusPanel).toStdString(), "");
}

// The study-file notice as the user sees it: the box, the caption and panel 4.
struct Notice
{
    bool shown = false;
    QString text;
    QString caption;
    QString panel;
};

Notice Seen(TSDIAppForm& w)
{
    Notice n;
    if (auto* box = w.findChild<QMessageBox*>(QStringLiteral("NoticeBox"))) {
        n.shown = box->isVisible();
        n.text = box->text();
    }
    n.caption = w.windowTitle();
    n.panel = w.StatusText(4);
    return n;
}

// Whole packs in order from the first sample on, and as many samples as the header says.
void ExpectWholeStudy(const std::string& name)
{
    const TestStudyReader r(TestStudyReader::LoadFile(name));
    EXPECT_EQ(r.error, "");
    ASSERT_FALSE(r.packs.empty());
    for (size_t p = 0; p < r.packs.size(); ++p)
        ASSERT_EQ(r.packs[p].startSample, 1 + 64 * p) << "pack " << p;
    EXPECT_EQ(r.header.sampleCount / 64, r.packs.size());
}

// The study's folder is removed while it records, and a file put in its way keeps it from being
// made again: the user is told at once, and the panel keeps saying so whatever else is put there.
// Once the folder can be made again, the whole study is written again under its name.
TEST_F(LiveWindow, ARemovedStudyFolderIsToldAtOnceAndTheStudyWrittenAgain)
{
    const std::filesystem::path folder = dir / "studies";
    std::filesystem::create_directory(folder);
    AutoStart(folder);
    OpenWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->IsRecording(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] {
        const std::string name = StudyFile(folder);
        return !name.empty() && std::filesystem::file_size(name) > 47 + 4 * 2000;
    }));
    const std::string name = StudyFile(folder);
    std::filesystem::remove_all(folder);
    std::ofstream(folder.string()) << "in the way";

    ASSERT_TRUE(ProcessEventsUntil([&] { return Seen(*w).shown; }));
    Notice n = Seen(*w);
    EXPECT_TRUE(n.text.contains(QString::fromStdString(name))) << n.text.toStdString();
    EXPECT_EQ(n.caption, QStringLiteral("Vantoria (STUDY NOT BEING RECORDED)"));
    EXPECT_EQ(n.panel, QString::fromStdString("Study file removed: " + name));
    w->SetStatusText(4, QStringLiteral("CO2 [1]")); // as the CO2 sensor does when it is found
    EXPECT_EQ(Seen(*w).panel, n.panel);

    std::filesystem::remove(folder);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Seen(*w).text.contains(QStringLiteral("it is written again")); }));
    n = Seen(*w);
    EXPECT_TRUE(n.text.contains(QStringLiteral("no sample was lost"))) << n.text.toStdString();
    EXPECT_EQ(n.caption, QStringLiteral("Vantoria"));
    EXPECT_EQ(n.panel, QStringLiteral("CO2 [1]"));
    EXPECT_TRUE(std::filesystem::exists(name));

    w->ToolButton("ToolButton10")->trigger();
    w->Shutdown();
    w.reset();
    ExpectWholeStudy(name);
}

// Stopped while the removed folder cannot be made again: Stop leaves the panel text, and the
// user learns that the study is held; once the folder can be made, it is written whole.
TEST_F(LiveWindow, StopBeforeARemovedStudyIsWrittenAgainHoldsItUntilItCanBe)
{
    const std::filesystem::path folder = dir / "studies";
    std::filesystem::create_directory(folder);
    AutoStart(folder);
    OpenWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->IsRecording() && !StudyFile(folder).empty(); }));
    const std::string name = StudyFile(folder);
    std::filesystem::remove_all(folder);
    std::ofstream(folder.string()) << "in the way";
    ASSERT_TRUE(ProcessEventsUntil([&] { return Seen(*w).shown; }));

    w->ToolButton("ToolButton10")->trigger();
    EXPECT_TRUE(ProcessEventsUntil([&] { return Seen(*w).text.contains(QStringLiteral("The study is held")); }))
        << Seen(*w).text.toStdString();
    EXPECT_EQ(Seen(*w).panel, QString::fromStdString("Study file removed: " + name));
    EXPECT_EQ(Seen(*w).caption, QStringLiteral("Vantoria (STUDY NOT BEING RECORDED)"));
    EXPECT_TRUE(w->Core().Writer()->IsWriting());

    std::filesystem::remove(folder);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Seen(*w).text.contains(QStringLiteral("The held study is written")); }))
        << Seen(*w).text.toStdString();
    EXPECT_EQ(Seen(*w).caption, QStringLiteral("Vantoria"));
    w->Shutdown();
    w.reset();
    ExpectWholeStudy(name);
}

// Where the breaths of the recorded study begin: the flow turns from expiration to inspiration.
std::vector<size_t> BreathStarts(const TestStudyReader& r)
{
    std::vector<size_t> starts;
    int32_t previous = 0;
    size_t k = 0;
    for (const auto& p : r.packs)
        for (int j = 0; j < 64; ++j, ++k) {
            const int32_t flow = p.records[0].I32(j);
            if (previous <= 0 && flow > 5000) // 5 l/min
                starts.push_back(k);
            if (flow > 5000 || flow <= 0)
                previous = flow;
        }
    return starts;
}

// The study's disk stops answering in the middle of a recording (here a frozen file system): the
// user is told while it does not answer, Stop returns at once, and a quit waits for the disk and
// says so. Once the disk answers, the file holds every sample the monitor sent: its breaths are
// as long as the lung's.
TEST_F(LiveWindow, ADiskThatStopsAnsweringLosesNoSampleAndNothingWaitsForIt)
{
    LoopDisk disk(dir);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    AutoStart(disk.Path());
    OpenWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] {
        const std::string name = StudyFile(disk.Path());
        return w->IsRecording() && !name.empty() && std::filesystem::file_size(name) > 47 + 40 * 1858;
    }));
    const std::string name = StudyFile(disk.Path());
    ASSERT_TRUE(disk.Freeze());
    // Should the window's thread wait for the disk, this thaws it and the test fails.
    std::atomic<bool> done{false};
    std::atomic<bool> thawedByGuard{false};
    std::thread guard([&] {
        if (!WaitUntil([&] { return done.load(); }, 60)) {
            thawedByGuard = true;
            disk.Thaw();
        }
    });
    const auto told = [&] { return Seen(*w).text.contains(QStringLiteral("has not answered")); };
    const bool notAnswering = ProcessEventsUntil(told);
    const Notice n = Seen(*w);
    // The recording goes on meanwhile, for a few breaths more: the file then holds more than the
    // five breath starts looked at below, however fast the machine runs.
    const uint32_t atNotice = w->Processor()->GetSampleCount();
    ProcessEventsUntil([&] {
        const uint32_t now = w->Processor()->GetSampleCount();
        return now >= atNotice + 2 * kBreathSamples && now >= 8 * kBreathSamples;
    });
    w->ToolButton("ToolButton10")->trigger(); // Stop
    w->close();
    auto* box = w->findChild<QMessageBox*>(QStringLiteral("QuitWaitBox"));
    const bool waits = box && box->isVisible() && w->isVisible();
    const QString waitText = box ? box->text() : QString();
    done = true;
    guard.join();
    EXPECT_FALSE(thawedByGuard.load()) << "the window's thread waited for the disk";
    ASSERT_TRUE(notAnswering);
    EXPECT_EQ(n.caption, QStringLiteral("Vantoria (STUDY NOT BEING RECORDED)"));
    EXPECT_EQ(n.panel, QString::fromStdString("Study file not answering: " + name));
    EXPECT_TRUE(waits);
    EXPECT_TRUE(waitText.contains(QStringLiteral("does not answer"))) << waitText.toStdString();

    disk.Thaw();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !w->isVisible(); })) << "the quit goes on once all is written";
    w.reset();
    ExpectWholeStudy(name);
    const std::vector<size_t> starts = BreathStarts(TestStudyReader(TestStudyReader::LoadFile(name)));
    ASSERT_GT(starts.size(), 5u);
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_NEAR(static_cast<double>(starts[i] - starts[i - 1]), kBreathSamples, 1) << "breath " << i;
}

// A study file that stops taking writes for a while, as on a full disk (here: a file size limit):
// the user is told at once, and once the file takes them again nothing is missing.
TEST_F(LiveWindow, AStudyFileThatStopsTakingWritesLosesNothing)
{
    AutoStart();
    OpenWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->IsRecording() && !StudyFile().empty(); }));
    const std::string name = StudyFile();
    ASSERT_TRUE(ProcessEventsUntil([&] { return std::filesystem::file_size(name) > 47 + 2 * 2000; }));

    // Past the limit a write fails with EFBIG, as one on a full disk fails with ENOSPC.
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limit = before;
    limit.rlim_cur = std::filesystem::file_size(name) + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool told = ProcessEventsUntil([&] { return Seen(*w).shown; });
    const Notice n = Seen(*w);
    // A few seconds of packs wait meanwhile.
    const uint32_t atNotice = w->Processor()->GetSampleCount();
    ProcessEventsUntil([&] { return w->Processor()->GetSampleCount() >= atNotice + 3 * 256; });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, ignored);

    ASSERT_TRUE(told);
    EXPECT_EQ(n.caption, QStringLiteral("Vantoria (STUDY NOT BEING RECORDED)"));
    EXPECT_EQ(n.panel, QString::fromStdString("Study file write failed: " + name));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Seen(*w).text.contains(QStringLiteral("no sample was lost")); }));
    EXPECT_EQ(Seen(*w).caption, QStringLiteral("Vantoria"));
    EXPECT_EQ(Seen(*w).panel, QString());

    w->ToolButton("ToolButton10")->trigger();
    w->Shutdown();
    w.reset();
    ExpectWholeStudy(name);
}

} // namespace
