/*
 * Times FormatValue on eight sample values, each paired with a second argument cycling from 0 to
 * 3.
 */
#include <benchmark/benchmark.h>

#include "platform/FormatValue.h"

// One parameters-file row formats about 80 values.
static void BM_FormatValue(benchmark::State& state)
{
    const float values[] = {0.15f, 1234.56f, 0.0124996f, -42.5f, 98765.4f, 7.0f, 0.000123f, 350.25f};
    size_t i = 0;
    for (auto _ : state) {
        // Since i % 4 follows from i % 8, only eight value and argument pairs recur.
        benchmark::DoNotOptimize(FormatValue(values[i % 8], static_cast<int>(i % 4)));
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormatValue);
