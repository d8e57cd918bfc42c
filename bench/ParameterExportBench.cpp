#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/ParametersExportWriter.h"
#include "app/ParametersTextFile.h"
#include "bench/BenchApplication.h"
#include "platform/AvxState.h"
#include "platform/TThread.h"
#include "review/ParameterExport.h"
#include "tests/fixtures/GuiCallQueue.h"
#include "tests/fixtures/LoadedLungStudy.h"

namespace {

std::string TempPath(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vant_textio_" + std::to_string(::getpid()) + "_" + name;
}

// The GUI thread's side of the export: runs what the export thread hands over.
struct Windows : ParameterExport::View
{
    GuiCallQueue gui;
    void SetWindowsEnabled(bool) override {}
    void SetExportStatusText(const std::string&) override {}
    void ShowExportMessage(const std::string&) override {}
    void RequestFullRedraw() override {}
    void QueueToGuiThread(std::function<void()> call) override { gui.Queue(std::move(call)); }
};

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The parameters export of a 3-hour study with CO2 (about 3,900 breaths), every breath recomputed
// with every engine on, volumetric capnography included, from the start on the GUI thread to the
// completion there. Arguments: painted (1: a main window has painted on this thread first, as in
// the program; 0: no window ever) and workers (0: one per processor this process may use, as the
// program does; 1: the export thread alone).
void BM_ParameterExport3Hours(benchmark::State& state)
{
    static LoadedLungStudy study(3 * 3600, 21.7, true);
    ParametersTextFile file(study.rig.study, study.rig.processData, &study.capnography);
    const int workers = state.range(1) ? int(state.range(1)) : TThread::AvailableProcessors();
    file.SetWorkers([] { return study.Reanalysis(); }, workers);
    ParametersExportWriter writer(file, [] { return 16.0; }, [] { return 0; });
    Windows windows;
    ParameterExport exporter(writer, windows);
    const std::string path = TempPath("parameters.txt");
    if (state.range(0))
        PaintReviewWindow();
    // What the export thread starts from: the upper halves of this thread's AVX registers.
    state.counters["gui_avx_upper_in_use"] = AvxUpperStateInUse();
    state.counters["workers"] = workers;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        exporter.StartParameterExport(path);
        while (exporter.IsExporting()) {
            windows.gui.RunQueued();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::remove(path.c_str());
    if (exporter.ExportProgress() != 100)
        state.SkipWithError("the export did not end");
    state.counters["breaths"] = study.Breaths();
    state.counters["cpu_s_per_export"] = (ProcessCpuSeconds() - cpuBefore) / double(state.iterations());
}
// No window first: once a window has painted, this thread stays as painting left it.
BENCHMARK(BM_ParameterExport3Hours)
    ->ArgNames({"painted", "workers"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
