#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "model/TBreath.h"
#include "platform/AvxState.h"
#include "tests/fixtures/LiveEngines.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"
#include "tools/sim/TestFrameBuilder.h"

namespace {

constexpr double kCo2CountsPerMmHg = 100.0;
constexpr double kWarmUpSeconds = 4 * 60;

// A recording in the acquisition program as its processing thread runs it, without the windows:
// monitor bytes (device type 5, every channel) with the CO2 sensor's value through the frame
// parser, the per-frame pipeline with its study packs, the detectors and the loops, and at every
// breath start the pressure-time products, Campbell, the stress index (its computation every 3
// minutes) and volumetric capnography of the breath that has ended.
struct LiveRecording
{
    LiveRecording()
    {
        TBreath::SetCO2Scale(kCo2CountsPerMmHg);
        StudyRecorder::Options o;
        engines.Feed(o, kCo2CountsPerMmHg);
        recorder = std::make_unique<StudyRecorder>(o);
        recorder->onBreathCompleted = [this] { completed = true; };
        SyntheticLungParams p;
        p.deviceType = 5;
        lung = std::make_unique<SyntheticLung>(p);
        TestFrameBuilder announcement(p.deviceType);
        recorder->Bytes(announcement.AnnouncementFrame().Bytes(), 0.0);
        for (int i = 0; i < int(kWarmUpSeconds * 256); ++i)
            NextFrame();
    }
    ~LiveRecording() { TBreath::SetCO2Scale(0.0); }

    void NextFrame()
    {
        const LungSample s = lung->Next();
        TestFrameBuilder frame(5);
        recorder->Bytes(frame.Frame(s.Frame()).Bytes(), s.co2);
    }
    // The frames up to and including the one that starts the next breath; the frames themselves are
    // built outside the timing.
    std::vector<std::vector<uint8_t>> NextBreathFrames(std::vector<int>& co2)
    {
        std::vector<std::vector<uint8_t>> frames;
        co2.clear();
        int inspiration = -1;
        for (;;) {
            const LungSample s = lung->Next();
            TestFrameBuilder frame(5);
            frames.push_back(frame.Frame(s.Frame()).Bytes());
            co2.push_back(s.co2);
            // The monitor's phase message: a new breath at the first 1 after another value.
            if (s.messageId == 26) {
                if (s.messageValue == 1 && inspiration == 0)
                    return frames;
                inspiration = s.messageValue == 1 ? 1 : 0;
            }
        }
    }

    LiveEngines engines{false};
    std::unique_ptr<StudyRecorder> recorder;
    std::unique_ptr<SyntheticLung> lung;
    bool completed = false;
};

// One breath of a live recording with CO2: every frame of it and the per-breath analyses at its
// end, on the thread that processes the samples.
void BM_LiveBreathProcessing(benchmark::State& state)
{
    // As the processing thread starts, whatever a window benchmark before this one has painted.
    ClearAvxUpperState();
    LiveRecording live;
    std::vector<int> co2;
    int breaths = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::vector<uint8_t>> frames = live.NextBreathFrames(co2);
        live.completed = false;
        state.ResumeTiming();
        for (size_t i = 0; i < frames.size(); ++i)
            live.recorder->Bytes(frames[i], co2[i]);
        breaths += live.completed;
    }
    if (breaths != state.iterations())
        state.SkipWithError("a breath did not complete");
    if (!live.engines.capnography->IsValid())
        state.SkipWithError("no capnography average");
}
// 3 minutes of breaths at 15 a minute: every run holds one stress-index computation.
BENCHMARK(BM_LiveBreathProcessing)->Iterations(45)->Unit(benchmark::kMillisecond);

} // namespace
