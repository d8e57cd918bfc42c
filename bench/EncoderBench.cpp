/*
 * Times the encoding of one sample into a monitor frame: a precomputed waveform supplies pressures
 * and flow, and each timed call encodes the next sample into the same frame buffer, so one item is
 * one frame.
 */
#include "acquisition/TVantrel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Sample
{
    float pes, paw, flow;
};

// Four seconds of sinusoidal breathing at 15 per minute: both phases, volume and the detectors run.
std::vector<Sample> Breathing()
{
    std::vector<Sample> s(1024);
    for (size_t i = 0; i < s.size(); ++i) {
        // The phase covers exactly one full cycle over the 1024 samples, so the last sample runs
        // straight into the first.
        const double phase = 2.0 * M_PI * static_cast<double>(i) / 1024.0;
        s[i] = {static_cast<float>(3.0 * std::sin(phase)), static_cast<float>(5.0 + 10.0 * std::sin(phase)),
                static_cast<float>(40.0 * std::cos(phase))};
    }
    return s;
}

void BM_EncodeSample(benchmark::State& state)
{
    const std::vector<Sample> samples = Breathing();
    TVantrel encoder;
    uint8_t frame[TVantrel::kFrameSize];
    size_t i = 0;
    for (auto _ : state) {
        // Masking with 1023 wraps the index over the 1024 samples, which works because the size is
        // a power of two.
        const Sample& s = samples[i++ & 1023];
        encoder.EncodeSample(frame, s.pes, s.paw, s.flow);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeSample);

} // namespace
