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

// The parameters export of a 3-hour study (about 3,900 breaths): every breath recomputed with all
// engines on (argument 1; 0 leaves the stress index out), on the export thread, from the start to
// the completion on the GUI thread.
void BM_ParameterExport3Hours(benchmark::State& state)
{
    static LoadedLungStudy withStressIndex(3 * 3600, 21.7, true);
    static LoadedLungStudy withoutStressIndex(3 * 3600, 21.7, false);
    LoadedLungStudy& study = state.range(0) ? withStressIndex : withoutStressIndex;
    ParametersTextFile file(study.rig.study, study.rig.processData, nullptr);
    ParametersExportWriter writer(file, [] { return 16.0; }, [] { return 0; });
    Windows windows;
    ParameterExport exporter(writer, windows);
    const std::string path = TempPath("parameters.txt");
    // The process's CPU time: the export thread's work, which a busy machine stretches less than
    // the wall time.
    const auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    const double cpuBefore = cpuSeconds();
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
    state.counters["cpu_s_per_export"] = (cpuSeconds() - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_ParameterExport3Hours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
