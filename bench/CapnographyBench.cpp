#include <benchmark/benchmark.h>

#include <vector>

#include "analysis/CapnographyAnalysis.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "tests/fixtures/LungStudy.h"
#include "tools/sim/SyntheticLung.h"

namespace {

// One breath handed over: its expiration (and the breaths before it, up to the breath count) put on
// the 1 ml grid, averaged, fitted and evaluated. 500 ml breaths with 150 ml of dead space and a
// sloped phase III. The argument is the breath count.
void BM_CapnographyAverageAndFit(benchmark::State& state)
{
    SyntheticLungParams p;
    p.alveolarCo2 = 40;
    p.co2Slope = 20;
    SyntheticLung lung(p);
    StudyData study;
    RecordLung(lung, study, 40);
    CapnographyAnalysis engine(&study, 100.0);
    engine.SetSignalBuffers(study.GetCO2Buffer(), study.GetVolumeBuffer());
    while (engine.GetAverageCount() > state.range(0))
        engine.DownBreath();
    TBreath* breath = study.GetLastBreath()->GetPrevious()->GetPrevious();
    for (auto _ : state) {
        engine.SetBreath(breath, false);
        benchmark::DoNotOptimize(engine.GetVDaw());
    }
    if (!engine.IsValid())
        state.SkipWithError("no average");
    state.counters["VTeAvg_ml"] = engine.GetResults().vteAvg;
}
BENCHMARK(BM_CapnographyAverageAndFit)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
