#include <benchmark/benchmark.h>

#include "app/SignalTextFile.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"

// A study of one hour is 921600 lines; /dev/null keeps the disk out of the figure.
static void BM_SignalTextFileHour(benchmark::State& state)
{
    StudyData study;
    study.ResetSignals(0);
    for (int k = 0; k < 921600; ++k)
        study.GetLiveSignals()->PushSamples(k % 4000 - 2000, k % 700, 0, k % 500, -k % 300, 40, 80, 120, k % 5000);
    SignalTextFile file;
    for (auto _ : state)
        benchmark::DoNotOptimize(file.WriteSignalFile("/dev/null", study, 16.0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 921600);
}
BENCHMARK(BM_SignalTextFileHour)->Unit(benchmark::kMillisecond);
