#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/SignalTextFile.h"
#include "tests/fixtures/LoadedLungStudy.h"
#include "tests/fixtures/LungStudyFile.h"
#include "tests/fixtures/ReviewEngines.h"
#include "tests/fixtures/ReviewRig.h"

namespace {

constexpr uint64_t kSamplesPerHour = 256 * 3600;

std::string TempPath(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vant_loadbench_" + std::to_string(::getpid()) + "_" + name;
}

// Lung studies by their hours (type 5: every channel), each written once per run, removed at exit.
class LungStudies
{
public:
    ~LungStudies()
    {
        for (const auto& [hours, path] : paths)
            std::remove(path.c_str());
    }
    // Empty when it could not be written.
    std::string Of(int hours)
    {
        auto [at, added] = paths.try_emplace(hours, TempPath(std::to_string(hours) + "h.vant"));
        if (added && !WriteLungStudyFile(at->second, uint64_t(hours) * kSamplesPerHour))
            return {};
        return at->second;
    }

private:
    std::map<int, std::string> paths;
};

LungStudies& Studies()
{
    static LungStudies studies;
    return studies;
}

// From here the peak resident memory counts anew (the kernel's clear_refs: 5 resets it).
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident memory of the process since the last reset, MB.
double PeakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// Loads the file into a fresh review program, with the engines of its analysis windows, at every
// iteration; only the loads are timed, and the peak memory is that of the loads. Returns the
// samples the last load replayed.
uint64_t TimedLoads(benchmark::State& state, const std::string& path)
{
    uint64_t loaded = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto engines = std::make_unique<ReviewEngines>();
        auto rig = std::make_unique<ReviewRig>(engines->CapnographyEngines());
        ResetPeakResident();
        state.ResumeTiming();
        rig->Load(path);
        loaded = uint64_t(rig->pipeline.GetSampleCount());
        state.PauseTiming();
        peak = std::max(peak, PeakResidentMb());
        rig.reset();
        engines.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    return loaded;
}

// Opening a recorded study of so many hours end to end: read, replay through the encoder and the
// frame parser, the review per-frame step, the breath dispatch and the study model, into a fresh
// review program, which holds every sample.
void BM_LoadStudy(benchmark::State& state)
{
    const std::string path = Studies().Of(int(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("the study cannot be written");
        return;
    }
    const uint64_t loaded = TimedLoads(state, path);
    if (loaded != uint64_t(state.range(0)) * kSamplesPerHour / 64 * 64)
        state.SkipWithError("not every sample was loaded");
    state.counters["samples"] = double(loaded);
    state.counters["samples_per_s"] =
        benchmark::Counter(double(loaded) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadStudy)->ArgName("hours")->Arg(3)->Arg(12)->Arg(24)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

// The floor under the load: only reading the same file's bytes (from the page cache, as a load
// that follows the recording finds it), in the reader's 64 KB pieces.
void BM_ReadStudyBytes(benchmark::State& state)
{
    const std::string path = Studies().Of(int(state.range(0)));
    std::vector<unsigned char> buffer(1 << 16);
    uint64_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("the study cannot be opened");
            return;
        }
        unsigned sum = 0;
        bytes = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            sum += buffer[0] + buffer[size_t(n) - 1];
            bytes += uint64_t(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ReadStudyBytes)->ArgName("hours")->Arg(3)->Arg(12)->Arg(24)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

// The import of a one-hour signal text file (921,600 rows) end to end: read, parsed and replayed
// through the same path into a fresh review program.
void BM_SignalTextImportHour(benchmark::State& state)
{
    static const std::string path = [] {
        const std::string p = TempPath("signals.txt");
        // Sample indexes 1 to 4 get no line.
        auto study = std::make_unique<LoadedLungStudy>(3600 + 4.0 / 256);
        SignalTextFile file;
        file.WriteSignalFile(p, study->rig.study, 16.0);
        std::atexit([] { std::remove(TempPath("signals.txt").c_str()); });
        return p;
    }();
    const uint64_t loaded = TimedLoads(state, path);
    if (loaded != 921600)
        state.SkipWithError("not every row was loaded");
    state.counters["rows"] = double(loaded);
    state.counters["rows_per_s"] =
        benchmark::Counter(double(loaded) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SignalTextImportHour)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
