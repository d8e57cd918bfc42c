#include <benchmark/benchmark.h>

#include <vector>

#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "tests/fixtures/LungStudy.h"
#include "tools/sim/SyntheticLung.h"

namespace {

// Two minutes of 5 s volume-control breaths with esophageal pressure, as breaths of a study.
struct BreathStudy
{
    BreathStudy()
    {
        SyntheticLungParams p;
        p.rate = 12.0;
        p.muscleAmplitude = 3.0;
        SyntheticLung lung(p);
        RecordLung(lung, study, 120.0);
        for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
            breaths.push_back(b);
        TBreath::SetCO2Scale(100.0);
    }
    ~BreathStudy() { TBreath::SetCO2Scale(0.0); }

    StudyData study;
    std::vector<TBreath*> breaths;
};

void BM_BreathCompute(benchmark::State& state)
{
    BreathStudy s;
    // A breath late in the study: its averages and statistics look back over earlier breaths.
    TBreath* b = s.breaths[s.breaths.size() - 2];
    for (auto _ : state) {
        b->Compute();
        benchmark::DoNotOptimize(b->GetCL());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["samples_per_breath"] = static_cast<double>(b->GetEnd() - b->GetStart());
}
BENCHMARK(BM_BreathCompute)->Unit(benchmark::kMicrosecond);

} // namespace
