#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "acquisition/StudyFileWriter.h"
#include "model/StudyData.h"
#include "tests/fixtures/ReviewRig.h"
#include "tests/fixtures/SyntheticLung.h"

namespace {

constexpr int kStudySamples = 3000000;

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
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/vant_loadbench_" + std::to_string(::getpid()) +
                        ".vant";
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

// Opening a recorded study end to end: read, replay through the encoder and the frame parser, the
// review per-frame step, the breath dispatch and the study model, into a fresh review program.
void BM_LoadStudy3MSamples(benchmark::State& state)
{
    const std::string& path = StudyPath();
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
    if (loaded != kStudySamples / 64 * 64)
        state.SkipWithError("not every sample was loaded");
    state.counters["samples"] = loaded;
    state.counters["samples_per_s"] =
        benchmark::Counter(static_cast<double>(loaded) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakResidentMb();
}
BENCHMARK(BM_LoadStudy3MSamples)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace
