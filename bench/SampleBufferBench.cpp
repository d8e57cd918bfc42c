#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TDataBuffer.h"
#include "model/TDoubleDataBuffer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Nine channels per sample, as the acquisition thread stores them; the halving is included once
// every 1,500,000 samples.
void BM_PushSamples(benchmark::State& state)
{
    StudyData study;
    StudySignals* s = study.GetLiveSignals();
    int v = 0;
    for (auto _ : state) {
        s->PushSamples(v, v, v, v, v, v, v, v, v);
        ++v;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PushSamples);

// A strip redraw reads a window of samples by absolute index.
void BM_GetAtWindow(benchmark::State& state)
{
    auto b = std::make_unique<TDataBuffer>();
    for (int i = 0; i < 100000; ++i)
        b->Add(i);
    const uint32_t span = uint32_t(state.range(0));
    for (auto _ : state) {
        int64_t sum = 0;
        for (uint32_t i = b->GetCount() - span; i < b->GetCount(); ++i)
            sum += b->GetAt(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * span);
}
BENCHMARK(BM_GetAtWindow)->Arg(2560);

void BM_MedianFilter(benchmark::State& state)
{
    auto b = std::make_unique<TDoubleDataBuffer>();
    for (uint32_t n = 0; n < 10000; ++n)
        b->SetBack(n, double(n % 37));
    for (auto _ : state)
        b->MedianFilter();
}
BENCHMARK(BM_MedianFilter);

} // namespace
