/*
 * Times the per-sample processing step over kSamples frames taken cyclically from one minute of
 * the synthetic lung. Feed turns changes in the phase slot's value into breath-start and
 * expiration-start calls, then passes each frame to AddSample. One benchmark reports throughput
 * and the other the slowest single sample. Restart runs untimed before each pass, so the study's
 * signals and the processor start empty each time.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TDataBuffer.h"
#include "tools/sim/SyntheticLung.h"

namespace {

constexpr uint32_t kSamples = TDataBuffer::kCapacity; // the last one halves every channel
// Frames with this id carry the phase: a value of 1 is read as inspiration, any other value as
// expiration.
constexpr int kPhaseSlot = 26;

// One minute of the synthetic lung in steady state, replayed over and over.
struct Frame
{
    int id, value, flow, volume, paw, pes, pga, co2;
};

const std::vector<Frame>& Minute(double& flowScale, double& pressureScale)
{
    static SyntheticLung lung{SyntheticLungParams{}};
    // The frames are built once and kept for the process; the scales are read again from the same
    // lung on every call.
    static const std::vector<Frame> frames = [] {
        std::vector<Frame> out;
        for (const LungSample& s : lung.Generate(60.0))
            out.push_back({s.messageId, s.messageValue, s.flow, s.volume, s.paw, s.pes, s.pga, s.co2});
        return out;
    }();
    flowScale = lung.FlowScale();
    pressureScale = lung.PressureScale();
    return frames;
}

// Feeds kSamples frames as the per-frame step does; timed() wraps each sample's work.
template <class Timed>
void Feed(ProcessData& pd, const std::vector<Frame>& frames, Timed&& timed)
{
    // Starting outside expiration means the first breath start fires only after an expiration has
    // been seen.
    bool inExpiration = false;
    for (uint32_t i = 0; i < kSamples; ++i) {
        const Frame& f = frames[i % frames.size()];
        timed([&] {
            if (f.id == kPhaseSlot) {
                if (f.value == 1 && inExpiration) {
                    pd.OnBreathStart();
                    inExpiration = false;
                } else if (f.value != 1 && !inExpiration) {
                    inExpiration = true;
                    pd.OnExpirationStart();
                }
            }
            // The volume is passed twice, and the two differences are formed here from the frame's
            // pressures: paw minus pes and pga minus pes.
            pd.AddSample(f.id, f.value, f.flow, f.volume, f.volume, f.paw, f.pes, f.paw - f.pes, f.pga,
                         f.pga - f.pes, f.co2, true);
        });
    }
}

struct Setup
{
    // study is declared before pd, so its live signals exist when pd is built from them.
    Setup() : pd(nullptr, nullptr, nullptr, nullptr, nullptr, study.GetLiveSignals())
    {
        double flowScale = 0, pressureScale = 0;
        frames = &Minute(flowScale, pressureScale);
        pd.SetFlowScale(flowScale);
        pd.SetPressureScale(pressureScale);
    }
    void Restart()
    {
        study.ResetSignals(0);
        pd.Reset();
    }

    StudyData study;
    ProcessData pd;
    const std::vector<Frame>* frames = nullptr;
};

void BM_ProcessDataThroughput(benchmark::State& state)
{
    Setup s;
    for (auto _ : state) {
        state.PauseTiming();
        s.Restart();
        state.ResumeTiming();
        Feed(s.pd, *s.frames, [](auto&& work) { work(); });
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSamples});
}
BENCHMARK(BM_ProcessDataThroughput)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ProcessDataWorstSample(benchmark::State& state)
{
    Setup s;
    double worst = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        s.Restart();
        state.ResumeTiming();
        Feed(s.pd, *s.frames, [&](auto&& work) {
            const auto t0 = std::chrono::steady_clock::now();
            work();
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
            // worst keeps the maximum over all iterations, not only over the last pass.
            worst = std::max(worst, took.count());
        });
    }
    state.counters["worst_sample_ms"] = worst;
}
BENCHMARK(BM_ProcessDataWorstSample)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
