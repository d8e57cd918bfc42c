#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench/BenchApplication.h"
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/SDIAppForm.h"
#include "app/TLinePlot.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TDataBuffer.h"

namespace {


// The acquisition window at 1920 x 1080 with all eight strips over a nearly full history.
struct LiveWindow
{
    LiveWindow()
    {
        window = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")});
        window->DrawTimer()->stop();
        window->resize(1920, 1080);
        window->show();
        QCoreApplication::processEvents();
        for (; sample < TDataBuffer::kCapacity - 20000; ++sample)
            Push();
        window->AdvancePlots();
        window->DrawTimerTimer();
    }
    void Push()
    {
        const int v = int(400 * std::sin(sample * (2 * M_PI / 1024)));
        window->Study()->GetLiveSignals()->PushSamples(v, v, v, v / 4, v / 8, v / 8, v / 16, v / 16, v * 10);
    }

    QApplication& app = BenchApplication();
    std::unique_ptr<TSDIAppForm> window;
    uint32_t sample = 1;
};

// Both cursors placed on every strip, with their values, names, differences, the ratio and the times.
void PlaceBothCursors(LiveWindow& live)
{
    const int margin = live.window->Plot(kFlow)->GetLeftMargin();
    for (int x : {margin + 400, margin + 900}) {
        live.window->ImageMouseDown(x, Qt::NoModifier);
        live.window->ImageMouseMove(x, Qt::NoModifier);
        live.window->ImageMouseUp();
    }
    live.window->RedrawAll();
}

// One draw tick while recording: 3 new samples per channel (10 ms at 256 per second), every strip
// catches up and draws its new columns. A sweep wrap's full redraw is left out of the timing.
void DrawTicks(benchmark::State& state, bool cursors)
{
    LiveWindow live;
    if (cursors)
        PlaceBothCursors(live);
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i, ++live.sample)
            live.Push();
        live.window->AdvancePlots();
        live.window->DrawIncrement();
        if (live.window->Plot(kFlow)->IsFullRedrawPending()) {
            state.PauseTiming();
            live.window->DrawIncrement();
            state.ResumeTiming();
        }
    }
}
void BM_MainWindowDrawTick(benchmark::State& state) { DrawTicks(state, false); }
BENCHMARK(BM_MainWindowDrawTick)->Iterations(5000)->Unit(benchmark::kMicrosecond);
void BM_MainWindowDrawTickWithCursors(benchmark::State& state) { DrawTicks(state, true); }
BENCHMARK(BM_MainWindowDrawTickWithCursors)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void FullRedraws(benchmark::State& state, bool cursors)
{
    LiveWindow live;
    if (cursors)
        PlaceBothCursors(live);
    for (auto _ : state) {
        live.window->RedrawAll();
        live.window->RedrawAxes();
    }
}
void BM_MainWindowFullRedraw(benchmark::State& state) { FullRedraws(state, false); }
BENCHMARK(BM_MainWindowFullRedraw)->Unit(benchmark::kMillisecond);
void BM_MainWindowFullRedrawWithCursors(benchmark::State& state) { FullRedraws(state, true); }
BENCHMARK(BM_MainWindowFullRedrawWithCursors)->Unit(benchmark::kMillisecond);

}  // namespace
