/*
 * Times a flow strip plot drawing into a 1920 x 135 strip image in three ways: the incremental
 * draw after each tick of new samples, a full redraw with its y axis, and a review-window draw
 * over a three-hour study with breaths. Each benchmark builds its buffer and plot and draws once
 * before its loop. In Strip the plot reads the fixture's own buffer through a pointer, and the
 * members are declared so that the plot is destroyed before that buffer.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/TLinePlot.h"
#include "gui/TStripImage.h"
#include "bench/BenchApplication.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"

namespace {

// One 1920 x 135 flow strip over a nearly full history, drawn at the start-up time scale.
struct Strip
{
    // The history stops 20,000 samples short of the buffer's capacity, so the 5,000 ticks of 3
    // samples (15,000) added later never fill it.
    static constexpr uint32_t kHistory = TDataBuffer::kCapacity - 20000;

    Strip()
    {
        image = new TStripImage(&parent);
        image->SetImageSize(1920, 135);
        for (uint32_t s = 1; s < kHistory; ++s)
            buffer.Add(Sample(s));
        plot = std::make_unique<TLinePlot>(image, nullptr, kFlow, QStringLiteral("Flow"), 0x00FF00, 20, 20, 2.0, 40, 0.5, 0,
                                           1, 5, 10, 0x666666, 16, 0xFFFFFF, 0xFFFFFF, nullptr, &buffer);
        plot->SetTimeScale(3);
        plot->SetGainIndex(11);
        plot->SetSweepStart(kHistory - 8000);
        // This first full draw is done before timing, so the loop measures only the increments.
        plot->UpdatePlot();
    }
    // A sine of period 1,024 samples and amplitude 120 that depends only on the index, so later
    // ticks continue the same wave.
    static int Sample(uint32_t s) { return int(120 * std::sin(s * (2 * M_PI / 1024))); }

    QApplication& app = BenchApplication();
    QWidget parent;
    TStripImage* image;
    TDataBuffer buffer;
    std::unique_ptr<TLinePlot> plot;
};

// One draw tick: 3 new samples (10 ms at 256 per second) and the incremental update.
void BM_PlotIncrementalDraw(benchmark::State& state)
{
    Strip strip;
    uint32_t s = Strip::kHistory;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i, ++s)
            strip.buffer.Add(Strip::Sample(s));
        strip.plot->UpdateSampleCount();
        strip.plot->UpdatePlot();
        // When the new samples lead the plot to ask for a full redraw, that redraw runs untimed,
        // so the figure stays the per-tick cost.
        if (strip.plot->IsFullRedrawPending()) {
            state.PauseTiming();
            strip.plot->UpdatePlot();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PlotIncrementalDraw)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void BM_PlotFullRedraw(benchmark::State& state)
{
    Strip strip;
    for (auto _ : state) {
        strip.plot->Redraw();
        strip.plot->DrawYAxis();
    }
}
BENCHMARK(BM_PlotFullRedraw)->Unit(benchmark::kMicrosecond);

// A review window over a three-hour study of 3,900 breaths, one draw tick of one strip: at the
// study's start (0) and at its end (1), where the breath bands are found after every breath.
void BM_ReviewWindowDraw(benchmark::State& state)
{
    // Three hours at 256 samples a second is 2,764,800 samples.
    constexpr uint32_t kSamples = 3 * 3600 * 256;
    constexpr uint32_t kBreathLength = 708;  // 2.77 s
    QApplication& app = BenchApplication();
    (void)app;
    QWidget parent;
    auto* image = new TStripImage(&parent);
    image->SetImageSize(1920, 135);
    TDataBuffer buffer;
    for (uint32_t s = 0; s < kSamples; ++s)
        buffer.Add(Strip::Sample(s));
    StudyData study;
    int number = 0;
    // A breath every 708 samples from sample 1, each with a second index 200 samples after its
    // start and linked to the previous breath: 2,764,800 / 708 gives about 3,900 breaths.
    for (uint32_t start = 1; start + kBreathLength < kSamples; start += kBreathLength)
        study.AppendBreath(new TBreath(&study, start, start + 200, number++, nullptr, study.GetLastBreath()));
    TLinePlot plot(image, &study, kFlow, QStringLiteral("Flow"), 0x00FF00, 20, 20, 2.0, 40, 0.5, 0, 1, 5, 10, 0x666666,
                   16, 0xFFFFFF, 0xFFFFFF, &study, &buffer);
    plot.SetTimeScale(3);
    plot.SetGainIndex(11);
    plot.SetDisplayMode(PlotDisplayMode::Window);
    plot.UpdateSampleCount();
    // With argument 1 the window ends at the study's last sample; with argument 0 it starts at the
    // first.
    plot.SetWindowStart(state.range(0) ? kSamples - plot.GetVisibleSampleCount() : 0);
    plot.UpdatePlot();
    for (auto _ : state)
        plot.UpdatePlot();
}
BENCHMARK(BM_ReviewWindowDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
