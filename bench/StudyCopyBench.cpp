#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "acquisition/StudyFileWriter.h"
#include "model/StudyData.h"
#include "tests/fixtures/FakeStudyWriterParts.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

// How long adding one sample takes on the reading thread once the folder of an hour-long study on
// disk has been removed: the study file's thread notices, waits a second and copies the 27 MB into
// a new file, while the reading only hands its packs over. longest_us is the longest single call:
// it has to stay well below the frame period (3906 us at 256 frames a second). Argument 0: the
// folder stays, for comparison.
void BM_SampleWhileARemovedHourIsCopied(benchmark::State& state)
{
    const ScratchFolder dir("vantcopybench");
    const std::filesystem::path folder = dir / "ward";
    std::filesystem::create_directories(folder);
    FakeWriterSource source;
    StudyData study;
    source.study = &study;
    FakeWriterStatus status;
    StudyFileWriter writer(source, status);
    writer.WriteStudyHeader((folder / "hour.vant").string(), "P");
    const auto add = [&] {
        const int k = ++source.studyCount;
        source.processed = k;
        writer.AddSampleToPack(k, 2, 3, 4, 5, 6, 7);
    };
    for (int i = 0; i < 256 * 3600; ++i) {
        add();
        if (i % (256 * 60) == 0)
            writer.WaitWritten(); // a disk that keeps up
    }
    writer.WaitWritten();
    if (state.range(0) != 0)
        std::filesystem::remove_all(folder);

    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        add();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        longest = std::max(longest, took.count());
    }
    writer.CloseStudyFile();
    writer.WaitWritten();
    const std::vector<std::string> told = status.Told();
    state.counters["copied"] = std::ranges::any_of(told, [](const std::string& t) { return t.starts_with("again "); });
    state.counters["longest_us"] = longest;
    state.counters["frame_period_us"] = 1e6 / 256;
}
BENCHMARK(BM_SampleWhileARemovedHourIsCopied)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(8000)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

} // namespace
