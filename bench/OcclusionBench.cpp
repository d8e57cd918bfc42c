#include <benchmark/benchmark.h>

#include <cmath>

#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TOcclusion.h"

namespace {

// One occlusion record over 5,120 samples: the ratio and the straight-line fit of Pes on Paw.
void BM_OcclusionFit5120(benchmark::State& state)
{
    StudyData study;
    study.SetPressureGain(16.0f);
    for (uint32_t i = 1; i <= 6000; ++i) {
        const double paw = 160 + 80 * std::sin(i / 40.0);
        const double pes = 0.7 * paw + 30 + 3 * std::sin(i / 7.0);
        study.GetLiveSignals()->PushSamples(0, 0, 0, int(paw), int(pes), 0, 0, 0, 0);
    }
    for (auto _ : state) {
        // The study owns every record and frees them at its end.
        auto* occlusion = new TOcclusion(&study, 10, 40, 10 + TOcclusion::kMaxFitPoints);
        benchmark::DoNotOptimize(occlusion->GetSlope());
    }
}
BENCHMARK(BM_OcclusionFit5120)->Unit(benchmark::kMillisecond);

} // namespace
