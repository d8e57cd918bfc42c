/*
 * Builds a type-9 byte stream of 65,536 frames once, then times feeding it byte by byte through
 * the monitor parser into a sink that folds every decoded field into one running total.
 */
#include <benchmark/benchmark.h>

#include "acquisition/MonitorParser.h"
#include "tools/sim/TestFrameBuilder.h"

namespace {

struct CountingSink : MonitorParser::Sink
{
    long long total = 0;
    void ProcessMonitorFrame(int id, int value, int flow, int volume, int paw, int pes, int pga, int co2,
                             int extra) override
    {
        // Summing every field gives DoNotOptimize one value that depends on each decoded frame, so
        // the parsing cannot be dropped.
        total += id + value + flow + volume + paw + pes + pga + co2 + extra;
    }
    void SetMonitorScales(double, double) override {}
    void ShowMonitorNotice(const char*) override {}
};

// Parser throughput over a long type-9 stream (17-byte frames, the widest layout).
void BM_ParseType9Stream(benchmark::State& state)
{
    TestFrameBuilder b(9);
    b.Announcement(9);
    for (int i = 0; i < 65536; ++i) {
        MonitorFrame f{i % 36, i, (i * 7) & 0xFFFF, i & 0xFFFF, (i * 3) & 0x3FFF, -i & 0x3FFF, i & 0xFFF, i & 0xFFFF};
        b.Frame(f);
    }
    const std::vector<uint8_t>& bytes = b.Bytes();

    CountingSink sink;
    MonitorParser parser(sink);
    for (auto _ : state) {
        for (uint8_t byte : bytes)
            parser.ParseMonitorByte(byte, 1.0);
        benchmark::DoNotOptimize(sink.total);
    }
    // Each iteration counts the whole stream's bytes, so the report shows parser throughput in
    // bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseType9Stream);

} // namespace
