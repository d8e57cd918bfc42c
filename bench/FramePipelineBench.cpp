#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/MonitorParser.h"
#include "acquisition/TVantrel.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

namespace {

// One minute of the synthetic lung as the monitor stream (device type 4, phase messages included).
std::vector<uint8_t> Stream()
{
    SyntheticLung lung{SyntheticLungParams{}};
    TVantrel encoder;
    std::vector<uint8_t> bytes;
    uint8_t frame[TVantrel::kFrameSize];
    for (const LungSample& s : lung.Generate(60.0)) {
        encoder.EncodeSample(frame, s.pes / 16.0f, s.paw / 16.0f, s.flow / 16.0f);
        bytes.insert(bytes.end(), frame, frame + TVantrel::kFrameSize);
    }
    return bytes;
}

// Frames per second through the parser, the per-frame pipeline (study packs without a file) and
// ProcessData with breath analysis on. Argument: frames fed before timing starts; 3,000,000 fills
// the sample buffers once, so the timed frames no longer pay for first-touch page faults.
void BM_ParsePipelineProcessData(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = Stream();
    auto recorder = std::make_unique<StudyRecorder>();
    size_t i = 0;
    auto feed = [&] {
        for (int k = 0; k < TVantrel::kFrameSize; ++k) {
            recorder->Parser().ParseMonitorByte(bytes[i], 0.0);
            if (++i == bytes.size())
                i = 0;
        }
    };
    for (int64_t n = 0; n < state.range(0); ++n)
        feed();
    for (auto _ : state)
        feed();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParsePipelineProcessData)->Arg(0)->Arg(3000000);

} // namespace
