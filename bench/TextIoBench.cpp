#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/ParametersExportWriter.h"
#include "app/ParametersTextFile.h"
#include "app/SignalTextFile.h"
#include "model/TBreath.h"
#include "review/ParameterExport.h"
#include "tests/fixtures/ReviewEngines.h"
#include "tests/fixtures/SyntheticLung.h"

namespace {

std::string TempPath(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vant_textio_" + std::to_string(::getpid()) + "_" + name;
}

// A loaded study of the given length: lung samples replayed through the review pipeline with every
// analysis engine on.
struct LoadedStudy
{
    ReviewEngines engines;
    ReviewRig rig;

    LoadedStudy(double seconds, double rate, bool stressIndex = true)
        : rig(ReviewRig::Engines{&engines.ptp, &engines.campbell, stressIndex ? &engines.stressIndex : nullptr})
    {
        SyntheticLungParams p;
        p.deviceType = 5;
        p.rate = rate;
        SyntheticLung lung(p);
        const int samples = static_cast<int>(seconds * 256);
        for (int i = 0; i < samples; ++i) {
            const LungSample s = lung.Next();
            rig.replayer.ReplaySample(s.flowLpm, s.volumeMl, s.pawCm, s.pesCm, s.pgaCm, s.co2Value);
        }
        rig.replayer.FinishReplay();
    }
    int Breaths() const
    {
        int n = 0;
        for (const TBreath* b = rig.study.GetFirstBreath(); b; b = b->GetNext())
            ++n;
        return n;
    }
};

// The GUI thread's side of the export: runs what the export thread hands over.
struct Windows : ParameterExport::View
{
    std::mutex mutex;
    std::deque<std::function<void()>> queued;
    void SetWindowsEnabled(bool) override {}
    void SetExportStatusText(const std::string&) override {}
    void ShowExportMessage(const std::string&) override {}
    void RequestFullRedraw() override {}
    void QueueToGuiThread(std::function<void()> call) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        queued.push_back(std::move(call));
    }
    void RunQueued()
    {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.swap(queued);
        }
        for (auto& call : calls)
            call();
    }
};

// The parameters export of a 3-hour study (about 3,900 breaths): every breath recomputed with all
// engines on (argument 1; 0 leaves the stress index out), on the export thread, from the start to
// the completion on the GUI thread.
void BM_ParameterExport3Hours(benchmark::State& state)
{
    static LoadedStudy withStressIndex(3 * 3600, 21.7, true);
    static LoadedStudy withoutStressIndex(3 * 3600, 21.7, false);
    LoadedStudy& study = state.range(0) ? withStressIndex : withoutStressIndex;
    ParametersTextFile file(study.rig.study, study.rig.processData, nullptr);
    ParametersExportWriter writer(file, [] { return 16.0; }, [] { return 0; });
    Windows windows;
    ParameterExport exporter(writer, windows);
    const std::string path = TempPath("parameters.txt");
    for (auto _ : state) {
        exporter.StartParameterExport(path);
        while (exporter.IsExporting()) {
            windows.RunQueued();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::remove(path.c_str());
    if (exporter.ExportProgress() != 100)
        state.SkipWithError("the export did not end");
    state.counters["breaths"] = study.Breaths();
}
BENCHMARK(BM_ParameterExport3Hours)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The import of a one-hour signal text file (921,600 rows) end to end: read, parsed and replayed
// through the encoder, the frame parser and the review per-frame step into a fresh study.
void BM_SignalTextImportHour(benchmark::State& state)
{
    static const std::string path = [] {
        const std::string p = TempPath("signals.txt");
        auto study = std::make_unique<LoadedStudy>(3600 + 4.0 / 256, 15.0);
        SignalTextFile file;
        file.WriteSignalFile(p, study->rig.study, 16.0);
        std::atexit([] { std::remove(TempPath("signals.txt").c_str()); });
        return p;
    }();
    int loaded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<ReviewRig>();
        state.ResumeTiming();
        rig->Load(path);
        loaded = rig->pipeline.GetSampleCount();
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
    }
    if (loaded != 921600)
        state.SkipWithError(("not every row was loaded: " + std::to_string(loaded)).c_str());
    state.counters["rows"] = loaded;
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(loaded) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SignalTextImportHour)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
