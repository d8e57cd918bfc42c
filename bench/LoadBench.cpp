#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "acquisition/StudyFileWriter.h"
#include "app/SignalTextFile.h"
#include "model/StudyData.h"
#include "tests/fixtures/LoadedLungStudy.h"
#include "tests/fixtures/ReviewRig.h"
#include "tools/sim/SyntheticLung.h"

namespace {

constexpr int kStudySamples = 3000000;

std::string TempPath(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vant_loadbench_" + std::to_string(::getpid()) + "_" + name;
}

// What the writer reads while a lung is recorded straight into it.
struct LungSource : StudyFileWriter::Source, StudyFileWriter::Status
{
    StudyData study;
    int samples = 0;
    int GetStudySampleCount() const override { return samples; }
    int GetProcessedSampleCount() const override { return samples > 0 ? samples - 1 : 0; }
    int LastMessageValue(int) const override { return 0; }
    double GetFlowScale() const override { return 16; }
    double GetPressureScale() const override { return 16; }
    bool IsCapnographOpen() const override { return false; }
    StudyData* GetStudy() const override { return const_cast<StudyData*>(&study); }
    void StudyFileWriteFailed(const std::string&) override {}
};

// A study of kStudySamples lung samples (type 5: every channel), written once per run.
const std::string& StudyPath()
{
    static const std::string path = [] {
        const std::string p = TempPath("study.vant");
        SyntheticLungParams params;
        params.deviceType = 5;
        SyntheticLung lung(params);
        LungSource source;
        StudyFileWriter writer(source, source);
        writer.WriteStudyHeader(p, "");
        writer.ResetStudyPack();
        for (int i = 0; i < kStudySamples; ++i) {
            const LungSample s = lung.Next();
            source.samples = i + 1;
            writer.AddSampleToPack(s.flow, static_cast<int>(s.volumeMl), s.paw, s.pes, s.pga, s.co2, 0);
        }
        writer.CloseStudyFile();
        std::atexit([] { std::remove(StudyPath().c_str()); });
        return p;
    }();
    return path;
}

// The peak resident memory of the process so far, MB.
double PeakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// Loads the file into a fresh review program at every iteration; only the loads are timed.
// Returns the samples the last load replayed.
int TimedLoads(benchmark::State& state, const std::string& path)
{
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
    return loaded;
}

// Opening a recorded study end to end: read, replay through the encoder and the frame parser, the
// review per-frame step, the breath dispatch and the study model, into a fresh review program.
void BM_LoadStudy3MSamples(benchmark::State& state)
{
    const int loaded = TimedLoads(state, StudyPath());
    if (loaded != kStudySamples / 64 * 64)
        state.SkipWithError("not every sample was loaded");
    state.counters["samples"] = loaded;
    state.counters["samples_per_s"] =
        benchmark::Counter(static_cast<double>(loaded) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakResidentMb();
}
BENCHMARK(BM_LoadStudy3MSamples)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

// The floor under the load: only reading the same file's bytes (from the page cache, as a load
// that follows the recording finds it), in the reader's 64 KB pieces.
void BM_ReadStudyBytes3MSamples(benchmark::State& state)
{
    const std::string& path = StudyPath();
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
BENCHMARK(BM_ReadStudyBytes3MSamples)->Unit(benchmark::kSecond)->Iterations(10)->UseRealTime();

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
    const int loaded = TimedLoads(state, path);
    if (loaded != 921600)
        state.SkipWithError("not every row was loaded");
    state.counters["rows"] = loaded;
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(loaded) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SignalTextImportHour)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
