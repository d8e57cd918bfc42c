// A whole recording through the real workers: the simulated monitor on a pseudo-terminal, discovery,
// the reading thread, the parser, the per-frame pipeline, the study-file writer, Start and Stop.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "acquisition/IFramePipelineView.h"
#include "acquisition/MonitorLink.h"
#include "app/AppCore.h"
#include "platform/IniFile.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TDataBuffer.h"
#include "tests/fixtures/FakeD2xx.h"
#include "tools/sim/MonitorSimulator.h"
#include "tools/sim/PseudoTerminal.h"
#include "tools/sim/TestFrameBuilder.h"
#include "tests/fixtures/RecordingView.h"
#include "review/ILoadView.h"
#include "tests/fixtures/NullFrameView.h"
#include "tests/fixtures/TestStudyReader.h"
#include "tests/fixtures/WaitUntil.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

// Stands in for every window the recording core talks to: each call does nothing, except that
// scale announcements are counted and the save dialog returns whatever answer the test has set.
struct QuietWindow : AppCore::Window, NullFrameView, StudyControl::Host
{
    StudyControl::SaveStudyAnswer answer;
    // Atomic because the test reads it with load() while the core is running.
    std::atomic<int> scaleAnnouncements{0};

    void SetMonitorScales(double, double) override { ++scaleAnnouncements; }
    void SetStatusText(int, const std::string&) override {}
    void HoldStatusText(int, const std::string&) override {}
    void ReleaseStatusText(int) override {}
    void ShowNotice(const std::string&, const std::string&) override {}

    void RequestFullRedraw() override {}
    void SetButtonEnabled(StudyControl::Button, bool) override {}
    void SetStartHint(const std::string&) override {}
    void BringStartToFront() override {}
    void SetCaption(const std::string&) override {}
    void ShowInformation(const std::string&) override {}
    void ShowWarning(const std::string&, const std::string&) override {}
    StudyControl::SaveStudyAnswer RunSaveStudyDialog(bool) override { return answer; }
    void SetDrawingSuspended(bool) override {}
    void ResetStrips() override {}
    void ResetAnalysisWindows() override {}
    void SetAnalysisFrozen(bool) override {}
    void StartCapnograph() override {}
};

// The review program's window during a load: records how the load ended.
struct LoadWindow : QuietWindow, ILoadView
{
    // Guards message, which LoadFinished writes and the test reads once finished is seen.
    std::mutex mutex;
    // Starts non-empty so that a load that never ends can't pass the check for an empty message.
    std::string message = "unfinished";
    // Set after message, so a test that polls finished true finds the message already stored.
    std::atomic<bool> finished{false};

    void SetDrawingSuspended(bool) override {}
    void SetLoadProgressText(const std::string&) override {}
    void DropLoadedStudy() override {}
    void LoadFinished(const std::string& text, const std::string&) override
    {
        std::lock_guard lock(mutex);
        message = text;
        finished = true;
    }
    // An invalid study ends through the same path as any other load, so the test sees it as
    // finished with that text as its message.
    void StopInvalidStudy(const std::string& text, const std::string& title) override { LoadFinished(text, title); }
};

// The simulated lung's defaults, except for the device type the monitor reports.
SyntheticLungParams Lung()
{
    SyntheticLungParams p;
    p.deviceType = 4;
    return p;
}

// Each test starts with the simulated monitor streaming and the core's link at "Ready", and ends
// with the core destroyed before the monitor is stopped and unplugged.
struct RecordingEndToEnd : ::testing::Test
{
    ScratchFolder dir{"vantrec"};
    std::string portPath = (dir / "monitor").string();
    MonitorSimulator monitor{Lung()};
    QuietWindow window;
    RecordingView acquisitionView;
    TIniFile settings{"/nonexistent/settings.ini"}; // every key its default
    std::unique_ptr<AppCore> core;

    void SetUp() override
    {
        // Checked first, since the monitor's link path lies inside this folder.
        ASSERT_TRUE(dir.Made());
        ASSERT_TRUE(monitor.SetLinkPath(portPath));
        // Discovery is pointed at the simulator's port only; the 1 overwrites a value left by an
        // earlier test.
        setenv("VANTORIA_SERIAL_PORTS", portPath.c_str(), 1);
        // The save dialog always answers with a study in the scratch folder, so StudyFile finds it
        // there.
        window.answer = {true, true, "Patient", dir.string()};
        ASSERT_TRUE(monitor.Plug()) << monitor.Error();
        // The monitor is already streaming before the core exists, so discovery can find it at
        // once.
        monitor.Start(2.0);
        core = std::make_unique<AppCore>(false, settings, AppCore::Views{window, window, window, &acquisitionView},
                                         std::make_unique<FakeD2xx>());
        core->ResumeDiscovery();
        // Until link 1 shows "Ready", a call to Start would have no monitor to record from.
        ASSERT_TRUE(acquisitionView.WaitFor(RecordingView::Panel(1, MonitorLink::kReady)));
    }
    void TearDown() override
    {
        core.reset();
        monitor.Stop();
        monitor.Unplug();
        // Cleared so that the port of one test never leaks into the next.
        unsetenv("VANTORIA_SERIAL_PORTS");
    }

    uint32_t Processed() { return core->Processing().GetSampleCount(); }
    // Stop, and the study file's thread has written what it was handed.
    void Stop()
    {
        // Stop alone leaves the writer thread possibly still busy; WaitWritten makes the file
        // complete before it is read.
        core->Control().Stop();
        core->Writer()->WaitWritten();
    }

    // Exactly one .vant file is expected; if there is none, the EXPECT reports it and at(0)
    // throws, ending the test.
    TestStudyReader StudyFile()
    {
        std::vector<std::filesystem::path> files;
        for (auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".vant")
                files.push_back(e.path());
        EXPECT_EQ(files.size(), 1u);
        return TestStudyReader(TestStudyReader::LoadFile(files.at(0).string()));
    }

    // Every pack follows on, and its six channels hold what the study holds at the same samples.
    void ExpectContiguousPacksMatchingTheStudy(const TestStudyReader& file)
    {
        ASSERT_TRUE(file.error.empty()) << file.error;
        ASSERT_GE(file.packs.size(), 2u);
        StudySignals& s = *core->Study().GetLiveSignals();
        const double flowScale = core->FlowScale();
        const double pressureScale = core->PressureScale();
        auto stored = [](const TDataBuffer* b, uint32_t k, double scale) {
            const int counts = k == b->GetCount() ? b->GetLast() : b->GetAt(k); // GetAt leaves out the newest
            return static_cast<int32_t>(counts / scale * 1000);
        };
        // Packs are numbered from 0 and hold 64 samples each, counted from sample 1: pack 0 covers
        // 1 to 64, and pack 2 starts at 129.
        for (size_t p = 0; p < file.packs.size(); ++p) {
            const auto& pack = file.packs[p];
            EXPECT_EQ(pack.number, p);
            EXPECT_EQ(pack.startSample, p * 64 + 1);
            // Only records 0, 2, 3 and 4 are compared with the study's buffers.
            ASSERT_GE(pack.records.size(), 6u);
            for (uint32_t j = 0; j < 64; ++j) {
                const uint32_t k = pack.startSample + j;
                // The file keeps counts divided by the scale and scaled by 1000, truncated: 222
                // counts at scale 16 become 13875.
                ASSERT_EQ(pack.records[0].I32(j), stored(s.GetFlowBuffer(), k, flowScale)) << k;
                ASSERT_EQ(pack.records[2].I32(j), stored(s.GetPawBuffer(), k, pressureScale)) << k;
                ASSERT_EQ(pack.records[3].I32(j), stored(s.GetPesBuffer(), k, pressureScale)) << k;
                ASSERT_EQ(pack.records[4].I32(j), stored(s.GetPgaBuffer(), k, pressureScale)) << k;
            }
        }
    }
};

TEST_F(RecordingEndToEnd, SavedStudyHoldsEverySampleProcessed)
{
    core->Control().Start();
    ASSERT_TRUE(core->Control().IsRecording());
    // Waits for three blocks of 256 processed samples, so the file has several whole packs.
    ASSERT_TRUE(WaitUntil([&] { return Processed() >= 3 * 256; }));
    Stop();
    const uint32_t processed = Processed();

    TestStudyReader file = StudyFile();
    EXPECT_EQ(file.header.sampleCount, processed);
    // Integer division: with 800 samples processed, 12 packs of 64 are expected and no partial
    // pack.
    EXPECT_EQ(file.packs.size(), processed / 64);
    ExpectContiguousPacksMatchingTheStudy(file);
    EXPECT_GT(window.scaleAnnouncements.load(), 0);
}

TEST_F(RecordingEndToEnd, UnplugAndReplugKeepOneContiguousFile)
{
    core->Control().Start();
    ASSERT_TRUE(WaitUntil([&] { return Processed() >= 2 * 256; }));
    // The pulled cable must show as "Reconnecting" on link 1 before the replug, or the test would
    // not cover the lost link.
    monitor.Unplug();
    ASSERT_TRUE(acquisitionView.WaitFor(RecordingView::Panel(1, MonitorLink::kReconnecting)));
    const uint32_t beforeReplug = Processed();
    ASSERT_TRUE(monitor.Plug()) << monitor.Error();
    // Another 512 samples after the replug prove that recording resumed in the same study.
    ASSERT_TRUE(WaitUntil([&] { return Processed() >= beforeReplug + 2 * 256; }));
    Stop();

    TestStudyReader file = StudyFile();
    // One file whose packs still run on without a gap across the break.
    EXPECT_EQ(file.header.sampleCount, Processed());
    ExpectContiguousPacksMatchingTheStudy(file);
}

TEST_F(RecordingEndToEnd, ReviewProgramLoadsTheRecordingBack)
{
    core->Control().Start();
    ASSERT_TRUE(WaitUntil([&] { return Processed() >= 4 * 256; }));
    Stop();
    const uint32_t recorded = Processed();

    LoadWindow review;
    // A second core in review mode with the load view and no acquisition view, so it reads the
    // study rather than a monitor.
    AppCore reviewCore(true, settings, AppCore::Views{review, review, review, nullptr, &review});
    std::string studyPath;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".vant")
            studyPath = e.path().string();
    ASSERT_TRUE(reviewCore.OpenStudy(studyPath));
    // While the first load is running, a second OpenStudy is refused.
    EXPECT_FALSE(reviewCore.OpenStudy(studyPath)) << "a process loads one study";
    ASSERT_TRUE(WaitUntil([&] { return review.finished.load(); }));
    EXPECT_EQ(review.message, "");

    // Every stored sample is replayed at its own index, with the device counts it was recorded with.
    StudySignals& live = *core->Study().GetLiveSignals();
    StudySignals& loaded = *reviewCore.Study().GetLiveSignals();
    // Only whole packs are stored: 1100 recorded samples give 1088 loaded.
    const uint32_t stored = recorded / 64 * 64;
    ASSERT_EQ(reviewCore.Processing().GetSampleCount(), stored);
    // Starts at 1 because samples are counted from 1; it stops below stored since GetAt leaves out
    // the newest sample.
    for (uint32_t k = 1; k < stored; ++k) {
        ASSERT_EQ(loaded.GetFlowBuffer()->GetAt(k), live.GetFlowBuffer()->GetAt(k)) << k;
        ASSERT_EQ(loaded.GetPawBuffer()->GetAt(k), live.GetPawBuffer()->GetAt(k)) << k;
        ASSERT_EQ(loaded.GetPesBuffer()->GetAt(k), live.GetPesBuffer()->GetAt(k)) << k;
        ASSERT_EQ(loaded.GetPgaBuffer()->GetAt(k), live.GetPgaBuffer()->GetAt(k)) << k;
    }
    EXPECT_NE(reviewCore.Study().GetFirstBreath(), nullptr);
}

// The monitor streams while the program waits at "Ready" and nothing reads its port; the port keeps
// what it got meanwhile. Start throws that away: the study begins with what the monitor sent after
// Start, with no stretch of old samples and no jump between them and the live ones.
TEST(RecordingAfterWaiting, FirstStoredSampleIsOneSentAfterStart)
{
    // Two flow values tell samples sent before Start from those sent after it.
    constexpr int kOldFlow = 111;
    constexpr int kLiveFlow = 222;
    // Type 4; id 1 carries the type, so the first frame after a purge announces it again.
    const auto frames = [](int flow, int count) {
        TestFrameBuilder b(4);
        for (int i = 0; i < count; ++i)
            b.Frame(MonitorFrame{1, 4, flow, 40 + i % 8, 16, 32, 0, 0});
        return b.Bytes();
    };
    ScratchFolder dir{"vantwait"};
    ASSERT_TRUE(dir.Made());
    PseudoTerminal monitor;
    ASSERT_TRUE(monitor.IsOpen());
    setenv("VANTORIA_SERIAL_PORTS", monitor.SlavePath().c_str(), 1);
    QuietWindow window;
    window.answer = {true, true, "Patient", dir.string()};
    RecordingView acquisitionView;
    TIniFile settings{"/nonexistent/settings.ini"};
    auto core = std::make_unique<AppCore>(false, settings, AppCore::Views{window, window, window, &acquisitionView},
                                          std::make_unique<FakeD2xx>());
    // Frames are already waiting on the port when discovery begins.
    monitor.Write(frames(kOldFlow, 8));
    core->ResumeDiscovery();
    ASSERT_TRUE(acquisitionView.WaitFor(RecordingView::Panel(1, MonitorLink::kReady)));
    // Seconds of frames at "Ready".
    ASSERT_GT(monitor.Write(frames(kOldFlow, 2 * 256)), 0u);

    core->Control().Start();
    ASSERT_TRUE(core->Control().IsRecording());
    // Nothing but the test feeds the pseudo-terminal, so live frames are written on each poll
    // until three packs' worth of samples are processed.
    ASSERT_TRUE(WaitUntil([&] {
        monitor.Write(frames(kLiveFlow, 8));
        return core->Processing().GetSampleCount() >= 3 * 64;
    }));
    core->Control().Stop();
    const uint32_t processed = core->Processing().GetSampleCount();
    // The core is destroyed before the folder is read, and only the study file is expected in it.
    core.reset();
    unsetenv("VANTORIA_SERIAL_PORTS");

    std::string studyPath;
    for (auto& e : std::filesystem::directory_iterator(dir))
        studyPath = e.path().string();
    const TestStudyReader file(TestStudyReader::LoadFile(studyPath));
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.header.sampleCount, processed);
    ASSERT_GE(file.packs.size(), 3u);
    // With scale 16, a live sample is stored as 222 * 1000 / 16 = 13875 and an old one as 6937, so
    // any old sample kept in any pack fails here.
    const int32_t live = kLiveFlow * 1000 / 16;
    for (const auto& pack : file.packs)
        for (int j = 0; j < 64; ++j)
            ASSERT_EQ(pack.records[0].I32(j), live) << "sample " << pack.startSample + j;
}

} // namespace
