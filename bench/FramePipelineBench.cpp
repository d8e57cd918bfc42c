#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/FramePipeline.h"
#include "tests/fixtures/NullFrameView.h"
#include "acquisition/MonitorParser.h"
#include "acquisition/StudyFileWriter.h"
#include "acquisition/TVantrel.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "tests/fixtures/SyntheticLung.h"

namespace {

// The main window's part: parser sink, writer source, scales.
struct Wiring : MonitorParser::Sink, StudyFileWriter::Source, StudyFileWriter::Status
{
    StudyData study;
    ProcessData processData{nullptr, nullptr, nullptr, nullptr, nullptr, study.GetLiveSignals()};
    NullFrameView view;
    StudyFileWriter writer{*this, *this};
    FramePipeline pipeline{FramePipeline::Program::Acquisition, study, processData, view, &writer, nullptr};
    MonitorParser parser{*this};
    double flowScale = 2, pressureScale = 8;

    void ProcessMonitorFrame(int id, int value, int flow, int volume, int paw, int pes, int pga, int co2,
                             int extra) override
    {
        pipeline.ProcessMonitorFrame(id, value, flow, volume, paw, pes, pga, co2, extra);
    }
    void SetMonitorScales(double f, double p) override
    {
        flowScale = f;
        pressureScale = p;
        processData.SetFlowScale(f);
        processData.SetPressureScale(p);
        study.SetFlowGain(static_cast<float>(f));
        study.SetPressureGain(static_cast<float>(p));
    }
    void ShowMonitorNotice(const char*) override {}

    int GetStudySampleCount() const override { return pipeline.GetSampleCount(); }
    int GetProcessedSampleCount() const override { return static_cast<int>(processData.GetSampleCount()); }
    int LastMessageValue(int id) const override { return pipeline.LastMessageValue(id); }
    double GetFlowScale() const override { return flowScale; }
    double GetPressureScale() const override { return pressureScale; }
    bool IsCapnographOpen() const override { return false; }
    StudyData* GetStudy() const override { return const_cast<StudyData*>(&study); }
    void StudyFileWriteFailed(const std::string&) override {}
};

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

// Frames per second through the parser, the per-frame pipeline (study pack without a file) and
// ProcessData with breath analysis on. Argument: frames fed before timing starts; 3,000,000 fills
// the sample buffers once, so the timed frames no longer pay for first-touch page faults.
void BM_ParsePipelineProcessData(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = Stream();
    auto wiring = std::make_unique<Wiring>();
    size_t i = 0;
    auto feed = [&] {
        for (int k = 0; k < TVantrel::kFrameSize; ++k) {
            wiring->parser.ParseMonitorByte(bytes[i], 0.0);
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
