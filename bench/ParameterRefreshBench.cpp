#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "analysis/TrendsAnalysis.h"
#include "analysis/qt/TFormParameters.h"
#include "analysis/qt/TFormTrends.h"
#include "bench/BenchApplication.h"
#include "model/ParameterCatalogue.h"
#include "model/TBreath.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

namespace {

// Three minutes of a recorded lung.
std::unique_ptr<StudyRecorder> Recorded(const SyntheticLungParams& params)
{
    auto recorder = std::make_unique<StudyRecorder>();
    recorder->Announce(params.deviceType);
    SyntheticLung lung(params);
    for (const LungSample& s : lung.Generate(3.2 * 60))
        recorder->Frame(s);
    return recorder;
}

// The parameters and trends windows open over two recorded lungs that differ in every value, so
// that each refresh changes all the value texts, as a breath of a changing patient does.
struct OpenWindows
{
    OpenWindows()
    {
        SyntheticLungParams other;
        other.tidalVolume = 420;
        other.rate = 18;
        other.peep = 7;
        studies[0] = Recorded(SyntheticLungParams{});
        studies[1] = Recorded(other);
        for (int m = 0; m < 3; ++m)
            trends.AddBreath(TrendsAnalysis::BreathValues{uint32_t(m * 15360 + 100), 15, 30, 500, 5, 20, 33});
        parametersWindow.show();
        trendsWindow.resize(613, 509);
        trendsWindow.show();
        trendsWindow.RefreshIfPending();
        QCoreApplication::processEvents();
    }
    StudyData& Study(int k) { return studies[k & 1]->Study(); }
    const TBreath& Newest(int k) { return *ParameterCatalogue::NewestCompleteBreath(Study(k)); }

    QApplication& app = BenchApplication();
    std::unique_ptr<StudyRecorder> studies[2];
    TrendsAnalysis trends;
    TFormParameters parametersWindow{nullptr, 0};
    TFormTrends trendsWindow{nullptr, trends};
};

// The GUI thread's share of one completed breath within a minute: the 31 value texts and the
// plateau time, the trends feed, the trends window's check at the next draw tick (its bars stand
// until the minute ends), and the painting of what changed.
void BM_ParameterRefreshPerBreath(benchmark::State& state)
{
    OpenWindows w;
    int k = 0;
    for (auto _ : state) {
        ++k;
        w.parametersWindow.Refresh(w.Study(k));
        w.trends.AddBreath(w.Newest(k));
        w.trendsWindow.RefreshIfPending();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ParameterRefreshPerBreath)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Once a minute: the breath that starts a new minute rebuilds the bars of all five charts, which
// are painted again.
void BM_TrendsMinuteRebuild(benchmark::State& state)
{
    OpenWindows w;
    uint32_t minute = 3;
    for (auto _ : state) {
        ++minute;
        w.trends.AddBreath(TrendsAnalysis::BreathValues{minute * 15360, 15, 30, float(400 + minute % 7 * 20), 5, 20, 33});
        w.trendsWindow.RefreshIfPending();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TrendsMinuteRebuild)->Iterations(300)->Unit(benchmark::kMicrosecond);

// The trends feed alone, wherever it runs: six values and the breath count under the lock.
void BM_TrendsAddBreath(benchmark::State& state)
{
    TrendsAnalysis trends;
    const TrendsAnalysis::BreathValues breath{100, 15, 30, 500, 5, 20, 33};
    for (auto _ : state)
        trends.AddBreath(breath);
}
BENCHMARK(BM_TrendsAddBreath)->Unit(benchmark::kNanosecond);

} // namespace
