#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "acquisition/TThreadMainAcquisition.h"
#include "tests/fixtures/FakeD2xx.h"
#include "tools/sim/PseudoTerminal.h"
#include "tests/fixtures/RecordingView.h"
#include "tests/fixtures/ScriptedWait.h"
#include "tools/sim/TestFrameBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeviceType = 4;
constexpr int kFrames = 1024; // four seconds of monitor stream
constexpr int kFrameId = 2;

// Notes when each frame leaves the parser; frame k carries k as its message value.
struct ArrivalSink : MonitorParser::Sink
{
    explicit ArrivalSink(int frames) : arrived(frames) {}
    void ProcessMonitorFrame(int id, int value, int, int, int, int, int, int, int) override
    {
        if (id == kFrameId && value >= 0 && value < static_cast<int>(arrived.size()))
            arrived[value] = Clock::now();
    }
    void SetMonitorScales(double, double) override {}
    void ShowMonitorNotice(const char*) override {}

    std::vector<Clock::time_point> arrived;
};

std::vector<uint8_t> FrameBytes(int k)
{
    TestFrameBuilder b(kDeviceType);
    return b.Frame(MonitorFrame{kFrameId, k, 100, 200, 30, 20, 0, 0}).Bytes();
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * (v.size() - 1))];
}

// Latency from the moment a frame's last byte is written to the serial device (a pseudo-terminal
// playing the monitor at 256 frames per second) to the moment the parser hands the frame on,
// through the monitor link's reading thread with its real read sizes and time-outs.
void BM_LinkLatency(benchmark::State& state)
{
    std::vector<double> latencies;
    int missing = 0;
    for (auto _ : state) {
        PseudoTerminal monitor;
        setenv("VANTORIA_SERIAL_PORTS", monitor.SlavePath().c_str(), 1);
        FakeD2xx d2xx;
        RecordingView view;
        ArrivalSink sink(kFrames);
        MonitorParser parser(sink);
        MonitorLink link(d2xx, parser, view);
        ScriptedWait wait;
        monitor.Write(FrameBytes(0)); // for the probe
        if (!link.SearchMonitorSerial(wait)) {
            state.SkipWithError("monitor not found on the pseudo-terminal");
            return;
        }
        TThreadMainAcquisition reader(link);
        link.SetAcquiring(true);
        reader.Start();
        TestFrameBuilder announcement(kDeviceType);
        monitor.Write(announcement.AnnouncementFrame().Bytes());

        std::vector<Clock::time_point> sent(kFrames);
        const auto period = std::chrono::microseconds(1000000 / 256);
        auto due = Clock::now();
        // The monitor keeps streaming after the measured frames, so the last of them leave in a
        // full read rather than at the read time-out.
        for (int k = 0; k < kFrames + MonitorLink::kReadUnits; ++k) {
            due += period;
            std::this_thread::sleep_until(due);
            monitor.Write(FrameBytes(k));
            if (k < kFrames)
                sent[k] = Clock::now();
        }
        // Stop the reader before looking at what it wrote.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reader.Terminate();
        reader.WaitFor();
        unsetenv("VANTORIA_SERIAL_PORTS");

        for (int k = 0; k < kFrames; ++k) {
            if (sink.arrived[k] == Clock::time_point{}) {
                ++missing;
                continue;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(sink.arrived[k] - sent[k]).count());
        }
    }
    if (latencies.empty()) {
        state.SkipWithError("no frame came through");
        return;
    }
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
    state.counters["max_ms"] = Percentile(latencies, 1.0);
    state.counters["missing"] = missing;
}

BENCHMARK(BM_LinkLatency)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
