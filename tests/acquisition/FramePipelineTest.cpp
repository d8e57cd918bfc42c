/*
 * Tests FramePipeline, which takes decoded monitor frames one at a time and turns them into stored
 * samples, breaths, calibration events, study-file packs and window calls. A PipelineTest builds a
 * StudyData, a ProcessData writing into the study's live signals, a FakeView that records each
 * window call, a ReplayState and a StudyFileWriter writing to memory, then constructs the pipeline
 * over them; Use rebuilds it for another program over the same objects. Frames go in through
 * Frame, with helpers that send breath-phase messages and whole inspirations. Results are read
 * back from the live signal buffers, the breath list, the view's counters and the bytes left on
 * the memory disk.
 */
#include "acquisition/FramePipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/IFramePipelineView.h"
#include "acquisition/ReplayState.h"
#include "acquisition/StudyFileWriter.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "tests/fixtures/MemoryStudyFile.h"
#include "tests/fixtures/TestStudyReader.h"

namespace {

// Records each view callback instead of drawing, so tests can count the calls and see the volume
// channel as it stood when a breath start was marked.
struct FakeView : IFramePipelineView
{
    struct Mark
    {
        int offset;
        uint32_t age;
        uint32_t volumeCount;    // samples in the volume channel when the mark came
        std::vector<int> newest; // and its newest age + 1 samples then, newest first
    };
    struct Replayed
    {
        int id, value, flow, volume, paw, pes, pga, co2;
    };

    bool paused = false;
    int redraws = 0;
    int panelUpdates = 0;
    int parameterRefreshes = 0;
    int capnographyRefreshes = 0;
    std::vector<TBreath*> capnographyBreaths;
    std::vector<Mark> loopMarks;
    const TDataBuffer* volume = nullptr;
    std::vector<int> loopVolumes;
    std::vector<Replayed> replayed;

    bool IsPaused() const override { return paused; }
    void RequestFullRedraw() override { ++redraws; }
    void LoopsMarkBreathStart(int offset, uint32_t age) override
    {
        // Snapshots the volume channel at the moment of the mark, so a test can compare those
        // samples with their values after the pipeline has gone on.
        Mark m{offset, age, volume ? volume->GetCount() : 0, {}};
        // Takes age + 1 samples, newest first; with volume unset the loop does nothing and the
        // count is 0.
        for (uint32_t k = 0; volume && k <= age; ++k)
            m.newest.push_back(volume->GetBack(k));
        loopMarks.push_back(m);
    }
    void UpdateParameterPanels() override { ++panelUpdates; }
    void RefreshParametersWindow() override { ++parameterRefreshes; }
    void SetCapnographyBreath(TBreath* b) override { capnographyBreaths.push_back(b); }
    void RefreshCapnographyParameters() override { ++capnographyRefreshes; }
    void LoopsAddSample(int volume, int, int, int) override { loopVolumes.push_back(volume); }
    void FeedReplaySample(int id, int value, int flow, int volume, int paw, int pes, int pga, int co2) override
    {
        replayed.push_back({id, value, flow, volume, paw, pes, pga, co2});
    }
};

// What the main window gives the writer, read from the pipeline and ProcessData.
struct PipelineSource : StudyFileWriter::Source, StudyFileWriter::Status
{
    // Set again by Use after every rebuild, so the writer reads the pipeline currently in use.
    const FramePipeline* pipeline = nullptr;
    const ProcessData* processData = nullptr;
    StudyData* study = nullptr;

    int GetStudySampleCount() const override { return pipeline->GetSampleCount(); }
    int GetProcessedSampleCount() const override { return static_cast<int>(processData->GetSampleCount()); }
    int LastMessageValue(int id) const override { return pipeline->LastMessageValue(id); }
    // Both scales are 16, matching the scales the fixture gives ProcessData.
    double GetFlowScale() const override { return 16; }
    double GetPressureScale() const override { return 16; }
    bool IsCapnographOpen() const override { return false; }
    StudyData* GetStudy() const override { return study; }
    void StudyFileWriteFailed(const std::string&) override {}
};

// Breath-phase message id and its two values, as the tests below send them.
constexpr int kPhase = 26;
constexpr int kInspiration = 1;
constexpr int kExpiration = 0;

struct PipelineTest : ::testing::Test
{
    StudyData study;
    ProcessData processData{nullptr, nullptr, nullptr, nullptr, nullptr, study.GetLiveSignals()};
    FakeView view;
    ReplayState replay;
    MemoryDisk disk;
    PipelineSource source;
    StudyFileWriter writer{source, source,
                           [this](const std::string&, bool, int&) { return std::make_unique<MemoryStudyFile>(disk); }};
    std::unique_ptr<FramePipeline> pipeline;

    PipelineTest()
    {
        // With scale 16 a flow word of 16k reaches the study pack as 1000k (see
        // SamplesReachTheStudyPackBaselined).
        processData.SetFlowScale(16);
        processData.SetPressureScale(16);
        source.processData = &processData;
        source.study = &study;
        // Lets the fake snapshot the live volume channel at each breath-start mark.
        view.volume = study.GetLiveSignals()->GetVolumeBuffer();
        Use(FramePipeline::Program::Acquisition);
    }

    void Use(FramePipeline::Program program)
    {
        // Study, ProcessData, view, writer and replay state are kept, so anything stored in them
        // carries over into the new pipeline.
        pipeline = std::make_unique<FramePipeline>(program, study, processData, view, &writer, &replay);
        source.pipeline = pipeline.get();
    }

    void Frame(int id, int value, int flow = 0, int volume = 0, int paw = 0, int pes = 0, int pga = 0, int co2 = 0)
    {
        // The last argument is always 0 in these tests.
        pipeline->ProcessMonitorFrame(id, value, flow, volume, paw, pes, pga, co2, 0);
    }
    void Phases(const std::string& pattern)
    {
        for (char c : pattern)
            Frame(kPhase, c == 'I' ? kInspiration : kExpiration);
    }
    int BreathCount() const
    {
        int n = 0;
        for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
            ++n;
        return n;
    }
    // A breath's worth of samples: no flow, then inspiratory flow with the volume counter rising
    // from volume0 by 2 ml per sample, the inspiration message on its 20th sample.
    void Inspire(int volume0, int samples = 40)
    {
        // Thirty expiration frames at zero flow and a steady counter, so the inspiration message
        // later follows an expiration.
        for (int i = 0; i < 30; ++i)
            Frame(kPhase, kExpiration, 0, volume0);
        for (int i = 0; i < samples; ++i)
            Frame(i == 19 ? kPhase : 5, i == 19 ? kInspiration : 0, 160, volume0 + 2 * (i + 1));
    }
};

} // namespace

// The raw channel unwraps the 16-bit counter word: 32767 to -32768 counts as +1 (32768), the
// reverse as -1 (-32769), while 100 to -100 is a plain step of -200.
TEST_F(PipelineTest, VolumeCounterIsUnwrapped)
{
    const struct
    {
        int first, second;
        int unwrappedFirst, unwrappedSecond;
    } cases[] = {{32767, -32768, 32767, 32768}, {-32768, 32767, -32768, -32769}, {100, -100, 100, -100}};
    for (const auto& c : cases) {
        // Restarts unwrapping so the previous case's counter does not carry over.
        pipeline->ResetAcquisition();
        Frame(5, 0, 0, c.first);
        Frame(5, 0, 0, c.second);
        TDataBuffer* raw = study.GetLiveSignals()->GetRawVolumeBuffer();
        EXPECT_EQ(raw->GetBack(1), c.unwrappedFirst);
        EXPECT_EQ(raw->GetLast(), c.unwrappedSecond);
    }
}

// Volume words 0, 32767, -32768 over and over: no step passes the jump, so the counter unwraps
// upwards by 65536 every three frames and leaves the int range after 98,304 frames. The unwrapped
// volume channel stops at the end of the range; breath starts every 48 frames keep re-zeroing the
// baselined volume, which stays far inside the range all along.
TEST_F(PipelineTest, AVolumeUnwrappedPastTheIntRangeStopsAtItsEnd)
{
    // Turns off the fake's snapshots; this test checks only the raw channel and the loop volumes.
    view.volume = nullptr;
    const int words[] = {0, 32767, -32768};
    const int64_t unwrapped[] = {0, 32767, 32768};
    const TDataBuffer* raw = study.GetLiveSignals()->GetRawVolumeBuffer();
    constexpr int kFrames = 3 * 34000;
    for (int i = 0; i < kFrames; ++i) {
        // Phases alternate every 24 frames, expiration first, so an expiration-to-inspiration
        // change comes every 48 frames.
        const bool inspiration = i / 24 % 2 == 1;
        Frame(kPhase, inspiration ? kInspiration : kExpiration, inspiration ? 800 : 0, words[i % 3]);
        // Each group of three words adds 65536: frame 4 (word 32767 of the second group) expects
        // 65536 + 32767 = 98303.
        const int64_t expected = int64_t{65536} * (i / 3) + unwrapped[i % 3];
        ASSERT_EQ(raw->GetLast(), std::clamp<int64_t>(expected, INT32_MIN, INT32_MAX)) << "frame " << i;
        ASSERT_LE(std::abs(view.loopVolumes.back()), 1 << 24) << "frame " << i;
    }
    EXPECT_EQ(raw->GetLast(), INT32_MAX);
    // 102000 / 48 = 2125 phase periods; at least 2124 breaths must exist.
    EXPECT_GT(BreathCount(), kFrames / 48 - 2);
}

TEST_F(PipelineTest, SampleCarriesDifferencePressuresAndClampedCo2)
{
    // Flow 10, volume 20, Paw 300, Pes 120, Pga 200, CO2 -5.
    Frame(5, 0, 10, 20, 300, 120, 200, -5);
    StudySignals* s = study.GetLiveSignals();
    // Ptransp is Paw - Pes = 300 - 120 = 180, Pdi is Pga - Pes = 200 - 120 = 80, and the negative
    // CO2 is stored as 0.
    EXPECT_EQ(s->GetPtranspBuffer()->GetLast(), 180);
    EXPECT_EQ(s->GetPdiBuffer()->GetLast(), 80);
    EXPECT_EQ(s->GetCO2Buffer()->GetLast(), 0);
    EXPECT_EQ(pipeline->GetSampleCount(), 1);
    EXPECT_EQ(processData.GetSampleCount(), 1u);
}

// An inspiration with no expiration before it starts nothing, and each expiration-to-inspiration
// change adds a breath; GetBreathStarted is 0 again after a repeated inspiration message (EEEII)
// but stays 1 after a following expiration (EIEIE).
TEST_F(PipelineTest, BreathPhaseMessagesStartBreaths)
{
    const struct
    {
        const char* phases;
        int breaths;
        int started;
    } cases[] = {{"I", 0, 0}, {"EEEII", 1, 0}, {"EEEI", 1, 1}, {"EIEI", 2, 1}, {"EIEIE", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phases);
        // Both the breath list and the pipeline's phase state are cleared, or the previous case's
        // last phase and breaths would count.
        study.ClearBreaths();
        pipeline->ResetAcquisition();
        Phases(c.phases);
        EXPECT_EQ(BreathCount(), c.breaths);
        EXPECT_EQ(pipeline->GetBreathStarted(), c.started);
    }
}

TEST_F(PipelineTest, FinishedBreathIsComputedAndHandedToTheWindows)
{
    Phases("EI");
    TBreath* first = study.GetLastBreath();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(view.panelUpdates, 1);
    EXPECT_EQ(view.parameterRefreshes, 0) << "no breath finished yet";
    // Inspire's expiration frames and then its inspiration message start a second breath, which
    // finishes the first.
    Inspire(0);
    TBreath* second = study.GetLastBreath();
    ASSERT_NE(second, first);
    EXPECT_EQ(first->GetNext(), second);
    EXPECT_EQ(second->GetPrevious(), first);
    // The first breath ends exactly where the second starts.
    EXPECT_EQ(first->GetEnd(), second->GetStart());
    EXPECT_EQ(second->GetNumber(), first->GetNumber() + 1);
    EXPECT_EQ(view.parameterRefreshes, 1);
    // The finished breath, not the new one, goes to the capnography window.
    EXPECT_EQ(view.capnographyBreaths, std::vector<TBreath*>{first});
    EXPECT_EQ(view.capnographyRefreshes, 1);
    EXPECT_EQ(view.panelUpdates, 2);
}

TEST_F(PipelineTest, BreathStartRezeroesTheVolumeAtTheOnset)
{
    Frame(kPhase, kExpiration, 0, 500);
    Inspire(500);
    // The onset lies 19 samples behind the newest stored one, where the counter still read 500
    // (the baseline so far is 0).
    ASSERT_EQ(view.loopMarks.size(), 1u);
    const FakeView::Mark mark = view.loopMarks[0];
    EXPECT_EQ(mark.age, 19u);
    EXPECT_EQ(mark.offset, 500);
    EXPECT_EQ(view.redraws, 1);
    // After the 40 flow samples the loop volume is 580 - 500 = 80.
    EXPECT_EQ(view.loopVolumes.back(), 500 + 2 * 40 - mark.offset);
    // The newest samples of the volume channel from the onset on were re-zeroed in place; the one
    // before the onset was not.
    const TDataBuffer* volume = study.GetLiveSignals()->GetVolumeBuffer();
    // Samples stored since the mark shift the indices, so GetBack(k + added) is the sample that
    // was k-th newest at the mark.
    const uint32_t added = volume->GetCount() - mark.volumeCount;
    ASSERT_EQ(mark.newest.size(), mark.age + 1);
    for (uint32_t k = 0; k <= mark.age; ++k)
        EXPECT_EQ(volume->GetBack(k + added), mark.newest[k] - (k < mark.age ? mark.offset : 0)) << k;
    const TDataBuffer* raw = study.GetLiveSignals()->GetRawVolumeBuffer();
    // The raw channel keeps the counter itself, never rebaselined: 500 + 80.
    EXPECT_EQ(raw->GetLast(), 500 + 2 * 40);
}

TEST_F(PipelineTest, PausedBreathStartMovesOnlyTheBaseline)
{
    view.paused = true;
    Inspire(300);
    EXPECT_TRUE(view.loopMarks.empty());
    EXPECT_EQ(view.redraws, 0);
    EXPECT_EQ(view.loopVolumes.back(), 2 * 40) << "re-baselined at the onset all the same";
    // A stored sample between the onset and the breath start keeps its value.
    const uint32_t beforeStart = 30 + 5;
    EXPECT_EQ(study.GetLiveSignals()->GetVolumeBuffer()->GetAt(beforeStart),
              study.GetLiveSignals()->GetRawVolumeBuffer()->GetAt(beforeStart));
}

TEST_F(PipelineTest, BreathAnalysisOffStillRezeroesButCreatesNoBreath)
{
    // The breath start still happens, with its loop mark, rezeroing and GetBreathStarted, but no
    // TBreath is added.
    pipeline->SetBreathAnalysis(false);
    Inspire(300);
    EXPECT_EQ(BreathCount(), 0);
    EXPECT_EQ(view.loopMarks.size(), 1u);
    EXPECT_EQ(pipeline->GetBreathStarted(), 1);
}

TEST_F(PipelineTest, CalibrationMessageRecordsAnEventPerChange)
{
    // The repeated 5 and 7 must not add events of their own.
    for (int v : {0, 5, 5, 7, 7})
        Frame(3, v);
    int events = 0;
    study.ForEachEvent([&](const StudyEvent&) { ++events; });
    EXPECT_EQ(events, 2) << "0 repeats the table's initial value; 5 and 7 are changes";
    EXPECT_EQ(pipeline->LastMessageValue(3), 7);
}

TEST_F(PipelineTest, LatestValueTableChecksIds)
{
    Frame(5, 15);
    Frame(35, -2);
    EXPECT_EQ(pipeline->LastMessageValue(5), 15);
    EXPECT_EQ(pipeline->LastMessageValue(35), -2);
    // Ids outside the table, here -1 and 36, read as 0, while 35 is still inside it.
    EXPECT_EQ(pipeline->LastMessageValue(-1), 0);
    EXPECT_EQ(pipeline->LastMessageValue(36), 0);
}

TEST_F(PipelineTest, SpO2GoesToTheLastBreathUnlessMarkedNotValid)
{
    // This SpO2 arrives before any breath exists.
    Frame(30, 97);
    Phases("EI");
    TBreath* breath = study.GetLastBreath();
    ASSERT_NE(breath, nullptr);
    Frame(30, 96);
    EXPECT_FLOAT_EQ(breath->GetSpO2(), 96.0f);
    // Value 0x08 on id 33 marks the SpO2 not valid: the breath's value becomes NaN and the later
    // 95 is not stored.
    Frame(33, 0x08);
    EXPECT_TRUE(std::isnan(breath->GetSpO2()));
    Frame(30, 95);
    EXPECT_TRUE(std::isnan(breath->GetSpO2()));
}

// 921600 frames are 3600 s at 256 frames a second; the text comes from the sample count.
TEST_F(PipelineTest, ElapsedTimeTextAfterOneHour)
{
    for (int i = 0; i < 921600; ++i)
        Frame(5, 0);
    EXPECT_EQ(pipeline->GetElapsedTimeText(), "Time: +01:00:00  (3600s)");
    // The reset restarts the count: 256 further frames read as one second.
    pipeline->ResetAcquisition();
    for (int i = 0; i < 256; ++i)
        Frame(5, 0);
    EXPECT_EQ(pipeline->GetElapsedTimeText(), "Time: +00:00:01  (1s)");
}

// The writer needs a header and a fresh pack before samples arrive.
TEST_F(PipelineTest, SamplesReachTheStudyPackBaselined)
{
    ASSERT_TRUE(writer.WriteStudyHeader("study.vant", "P"));
    writer.ResetStudyPack();
    // 65 frames: the first 64 fill the single pack found on the disk, which starts at sample 1.
    for (int k = 1; k <= 65; ++k)
        Frame(5, 0, 16 * k, 1000 + k, 8 * k, -8 * k, 4 * k, 100 * k);
    writer.WaitWritten();
    TestStudyReader r(disk.bytes);
    ASSERT_EQ(r.packs.size(), 1u);
    const TestStudyReader::PackImage& p = r.packs[0];
    EXPECT_EQ(p.startSample, 1u);
    for (int k = 1; k <= 64; ++k) {
        EXPECT_EQ(p.records[0].I32(k - 1), 1000 * k);           // flow / 16 x 1000
        EXPECT_EQ(p.records[1].I32(k - 1), 1000 * (1000 + k));  // no breath: baseline 0
        EXPECT_EQ(p.records[3].I32(k - 1), -500 * k);           // Pes
        EXPECT_EQ(p.records[5].I32(k - 1), 1000 * k);           // CO2 / 100 x 1000
    }
}

TEST_F(PipelineTest, ReviewTakesTheReplayedValuesAndBuildsNoPack)
{
    Use(FramePipeline::Program::Review);
    ASSERT_TRUE(writer.WriteStudyHeader("review.vant", "P"));
    replay.replaying = true;
    replay.previous = {11, 22, 33, 44, 55, 66};
    replay.current = {1, 777, 3, 4, 5, 6};

    // While replaying, the sample takes its flow, volume and pressures from replay.previous
    // instead of the frame's words, all 1600 here.
    Frame(3, 9, 1600, 100, 1600, 1600, 1600, 1600);
    StudySignals* s = study.GetLiveSignals();
    EXPECT_EQ(s->GetFlowBuffer()->GetLast(), 11);
    EXPECT_EQ(s->GetRawVolumeBuffer()->GetLast(), 22) << "the volume recorded with that flow and those pressures";
    EXPECT_EQ(s->GetPawBuffer()->GetLast(), 33);
    EXPECT_EQ(s->GetPesBuffer()->GetLast(), 44);
    EXPECT_EQ(s->GetPgaBuffer()->GetLast(), 55);
    EXPECT_EQ(s->GetCO2Buffer()->GetLast(), 66);

    replay.previous.frameVolume = true; // a sample given without a volume
    Frame(5, 0, 1600, 800);
    EXPECT_EQ(s->GetRawVolumeBuffer()->GetLast(), 800) << "the frame's decoded volume";

    replay.replaying = false;
    Frame(5, 0, 1600, 800, 48);
    EXPECT_EQ(s->GetPawBuffer()->GetLast(), 48) << "outside a replay the decoded words stand";

    bool anyEvent = false;
    study.ForEachEvent([&](const StudyEvent&) { anyEvent = true; });
    EXPECT_FALSE(anyEvent) << "no calibration event in the review program";
    EXPECT_TRUE(view.loopVolumes.empty());
    // One replay feed per frame, carrying the stored values.
    ASSERT_EQ(view.replayed.size(), 3u);
    EXPECT_EQ(view.replayed[0].id, 3);
    EXPECT_EQ(view.replayed[0].flow, 11);
    EXPECT_EQ(view.replayed[1].volume, 800);
    writer.CloseStudyFile();
    writer.WaitWritten();
    // The review program writes the header but no sample pack.
    EXPECT_TRUE(TestStudyReader(disk.bytes).packs.empty());
}

TEST_F(PipelineTest, ReviewFinishesBreathsWithoutWindowCalls)
{
    Use(FramePipeline::Program::Review);
    Phases("EI");
    Inspire(0);
    EXPECT_EQ(BreathCount(), 2);
    // Breaths are still built and linked in review; only the window calls are left out.
    EXPECT_EQ(study.GetFirstBreath()->GetEnd(), study.GetLastBreath()->GetStart());
    EXPECT_EQ(view.parameterRefreshes, 0);
    EXPECT_TRUE(view.capnographyBreaths.empty());
    EXPECT_EQ(view.capnographyRefreshes, 0);
}

TEST_F(PipelineTest, AcquisitionResetStartsOver)
{
    Frame(kPhase, kExpiration, 0, 32767);
    Frame(5, 0, 0, -32768);
    pipeline->ResetAcquisition();
    EXPECT_EQ(pipeline->GetSampleCount(), 0);
    Phases("I");
    EXPECT_EQ(BreathCount(), 0) << "the expiration flag was cleared";
    // Without the reset, the 32768 unwrapped before it would carry into this frame.
    Frame(5, 0, 0, 10);
    EXPECT_EQ(study.GetLiveSignals()->GetRawVolumeBuffer()->GetLast(), 10) << "unwrapping restarted";
    // Holds the phase message sent after the reset.
    EXPECT_EQ(pipeline->LastMessageValue(kPhase), kInspiration);
}

// Start empties the breath list: the study's breaths are numbered from its first, as its review
// numbers them, whatever breaths came before Start.
TEST_F(PipelineTest, StudyNumbersItsBreathsFromItsFirst)
{
    Phases("EI");
    Inspire(0);
    Inspire(0);
    // Numbering starts at 0: three breaths, the last numbered 2.
    ASSERT_EQ(study.GetLastBreath()->GetNumber(), 2);
    study.ClearBreaths();
    pipeline->ResetAcquisition();
    Phases("EI");
    Inspire(0);
    EXPECT_EQ(study.GetFirstBreath()->GetNumber(), 0);
    EXPECT_EQ(study.GetLastBreath()->GetNumber(), 1);
}
