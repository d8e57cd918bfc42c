/*
 * Tests the device simulators through pseudo-terminals: a Reader opens the simulator's path as a
 * serial port and feeds its bytes to a MonitorParser, whose Collector keeps every decoded frame.
 * Received frames are matched in order against the stream SyntheticLung generates from the same
 * parameters, so a frame the lung never sent shows as a missing position and a skipped one as a
 * gap. Further tests inject checksum errors and garbage, unplug and replug at a fixed link path,
 * let MonitorLink find and re-find the device, refuse to put a link over a file, and call Start
 * and Stop from several threads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "acquisition/DeviceType.h"
#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "platform/SerialPort.h"
#include "tests/fixtures/FakeD2xx.h"
#include "tools/sim/CapnographSimulator.h"
#include "tools/sim/MonitorSimulator.h"
#include "tests/fixtures/RecordingView.h"
#include "tests/fixtures/ScriptedWait.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

// Frames are kept in arrival order; the eighth signal passed to ProcessMonitorFrame is not
// recorded.
struct Collector : MonitorParser::Sink
{
    void ProcessMonitorFrame(int messageId, int messageValue, int flow, int volume, int paw, int pes, int pga,
                             int, int extra) override
    {
        frames.push_back({messageId, messageValue, flow, volume, paw, pes, pga, extra});
    }
    void SetMonitorScales(double, double) override {}
    void ShowMonitorNotice(const char*) override {}

    std::vector<MonitorFrame> frames;
};

// The program's side of the link: a serial port read the way the monitor link reads it.
struct Reader
{
    explicit Reader(const std::string& path)
    {
        // The port is configured only if it opened; IsOpen tells the test which happened.
        if (port.Open(path))
            port.Configure(115200);
        port.SetTimeouts({0, 0, 500, 0, 0});
    }

    // Reads until `count` more good frames have arrived; the last status of the port.
    SerialStatus Frames(size_t count)
    {
        // Counted from the frames already held, so successive calls add to one growing list.
        const size_t want = sink.frames.size() + count;
        uint8_t buffer[136];
        // Ten reads in a row with no bytes end the call with Ok even when fewer frames arrived, so
        // callers check the count themselves.
        for (int idle = 0; sink.frames.size() < want && idle < 10;) {
            const SerialResult r = port.Read(buffer, sizeof buffer);
            // A hang-up is reported at once; the unplug test depends on seeing it.
            if (r.status == SerialStatus::HungUp)
                return r.status;
            idle = r.count == 0 ? idle + 1 : 0;
            for (size_t i = 0; i < r.count; ++i)
                parser.ParseMonitorByte(buffer[i], 0);
        }
        return SerialStatus::Ok;
    }

    SerialPort port;
    Collector sink;
    MonitorParser parser{sink};
};

SyntheticLungParams Lung(int type)
{
    SyntheticLungParams p;
    p.deviceType = type;
    p.volumeOffset = 32000; // volume words of both signs
    return p;
}

bool Same(const MonitorFrame& f, const LungSample& s, int type)
{
    // Pes and Pga are compared only for device types that carry them; for the others the parsed
    // frame must hold 0 there.
    return f.messageId == s.messageId && f.messageValue == s.messageValue && f.flow == s.flow
           && f.volume == s.volume && f.paw == s.paw && f.pes == (DeviceType::HasPes(type) ? s.pes : 0)
           && f.pga == (DeviceType::HasPga(type) ? s.pga : 0) && f.extra == s.extra;
}

// Position in the lung's own stream of every received frame; the frames must come in order.
std::vector<size_t> Positions(const std::vector<MonitorFrame>& frames, const std::vector<LungSample>& ref, int type)
{
    std::vector<size_t> at;
    size_t j = 0;
    for (const auto& f : frames) {
        // Skips reference samples until one matches; if none from j onward does, the loop stops,
        // leaving fewer positions than frames.
        while (j < ref.size() && !Same(f, ref[j], type))
            ++j;
        if (j == ref.size())
            break;
        // Positions strictly increase: frames matching ref[3], ref[4] and ref[6] give {3, 4, 6}.
        at.push_back(j++);
    }
    return at;
}

size_t Gaps(const std::vector<size_t>& at)
{
    size_t missing = 0;
    // For positions {3, 4, 6}: (4 - 3 - 1) + (6 - 4 - 1) = 1 missing frame; frames before the
    // first received one are not counted.
    for (size_t i = 1; i < at.size(); ++i)
        missing += at[i] - at[i - 1] - 1;
    return missing;
}

TEST(MonitorSimulator, EveryDeviceTypeStreamsGoodFrames)
{
    for (int type = 1; type <= 9; ++type) {
        MonitorSimulator sim(Lung(type));
        ASSERT_TRUE(sim.Plug()) << sim.Error();
        sim.Start(0);
        Reader reader(sim.SlavePath());
        ASSERT_TRUE(reader.port.IsOpen());
        ASSERT_EQ(reader.Frames(600), SerialStatus::Ok);
        sim.Stop();

        EXPECT_EQ(reader.parser.GetDeviceType(), type);
        EXPECT_EQ(reader.parser.GetFlowScale(), DeviceType::FlowScale(type));
        const auto& frames = reader.sink.frames;
        ASSERT_GE(frames.size(), 600u) << type;
        // The reference is generated afresh from the same parameters, so the simulator must send
        // exactly the lung's own samples.
        const auto ref = SyntheticLung(Lung(type)).Generate(60);
        const auto at = Positions(frames, ref, type);
        ASSERT_EQ(at.size(), frames.size()) << "type " << type << ": a frame the lung never sent";
        EXPECT_EQ(Gaps(at), 0u) << type;
    }
}

TEST(MonitorSimulator, InjectedFaultsCostOnlyTheirFrames)
{
    MonitorSimulator sim(Lung(5));
    ASSERT_TRUE(sim.Plug()) << sim.Error();
    sim.Start(0);
    Reader reader(sim.SlavePath());
    ASSERT_EQ(reader.Frames(100), SerialStatus::Ok);
    sim.InjectChecksumErrors(7);
    // Frames already queued in the terminal come first.
    ASSERT_EQ(reader.Frames(3000), SerialStatus::Ok);
    const auto ref = SyntheticLung(Lung(5)).Generate(60);
    auto at = Positions(reader.sink.frames, ref, 5);
    ASSERT_EQ(at.size(), reader.sink.frames.size());
    // Each corrupted frame is dropped by the parser and costs exactly its own frame: seven gaps,
    // no more.
    EXPECT_EQ(Gaps(at), 7u);

    sim.InjectGarbage(200);
    const size_t before = reader.sink.frames.size();
    ASSERT_EQ(reader.Frames(3000), SerialStatus::Ok);
    sim.Stop();
    at = Positions(reader.sink.frames, ref, 5);
    // The positions count from the start, so at least 2900 of the 3000 frames after the garbage
    // must be recognised; up to 20 more may be lost while the parser finds the next frame.
    EXPECT_GE(at.size(), before + 2900) << "the stream recovers after garbage";
    EXPECT_LE(Gaps(at), 7u + 20u);
}

TEST(MonitorSimulator, UnplugHangsUpAndReplugReturnsAtTheLink)
{
    const ScratchFolder dir("vantsim");
    ASSERT_TRUE(dir.Made());
    const std::string link = (dir / "monitor").string();
    struct stat st{};

    MonitorSimulator sim(Lung(4));
    ASSERT_TRUE(sim.SetLinkPath(link));
    ASSERT_TRUE(sim.Plug()) << sim.Error();
    sim.Start(0);
    Reader reader(link);
    ASSERT_TRUE(reader.port.IsOpen());
    ASSERT_EQ(reader.Frames(50), SerialStatus::Ok);

    sim.Unplug();
    // With so large a count the call can end only by hang-up or by idling out, and a hang-up is
    // expected.
    EXPECT_EQ(reader.Frames(1000000), SerialStatus::HungUp);
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "an unplugged device leaves no path";
    reader.port.Close();

    // Another device type at the same path; a type-6 device keeps the pressure scale in force.
    ASSERT_TRUE(sim.Plug(6)) << sim.Error();
    ASSERT_TRUE(reader.port.Open(link));
    reader.port.Configure(115200);
    // Reset, so the parser learns the new type from its announcement; the cleared list is matched
    // against the type-6 stream alone.
    reader.parser.Reset();
    reader.sink.frames.clear();
    ASSERT_EQ(reader.Frames(300), SerialStatus::Ok);
    sim.Stop();
    EXPECT_EQ(reader.parser.GetDeviceType(), 6);
    EXPECT_EQ(reader.parser.GetPressureScale(), 16);
    const auto ref = SyntheticLung(Lung(6)).Generate(30);
    EXPECT_EQ(Positions(reader.sink.frames, ref, 6).size(), reader.sink.frames.size());

    sim.Unplug();
}

TEST(MonitorSimulator, TheMonitorLinkFindsItAndFindsItAgainAfterAReplug)
{
    const ScratchFolder dir("vantsim");
    ASSERT_TRUE(dir.Made());
    const std::string path = (dir / "monitor").string();
    MonitorSimulator sim(Lung(3));
    ASSERT_TRUE(sim.SetLinkPath(path));
    ASSERT_TRUE(sim.Plug()) << sim.Error();
    sim.Start(0);
    setenv("VANTORIA_SERIAL_PORTS", path.c_str(), 1);

    FakeD2xx d2xx;
    RecordingView view;
    ScriptedWait wait;
    Collector sink;
    MonitorParser parser(sink);
    MonitorLink link(d2xx, parser, view);
    ASSERT_TRUE(link.SearchMonitorSerial(wait));
    EXPECT_EQ(link.GetConnectionKind(), kMonitorSerial);
    link.SetAcquiring(true);
    // At most 200 reads, so a link that delivers too little fails the count instead of hanging.
    for (int i = 0; i < 200 && sink.frames.size() < 300; ++i)
        link.ReadMonitorData(wait);
    EXPECT_GE(sink.frames.size(), 300u);
    EXPECT_EQ(parser.GetDeviceType(), 3);

    sim.Unplug();
    // Up to 1000 reads for the link to notice that the device went away.
    for (int i = 0; i < 1000 && !link.LinkLost(); ++i)
        link.ReadMonitorData(wait);
    ASSERT_TRUE(link.LinkLost());

    // The device comes back, as another type, while the link retries.
    wait.onPause = [&](int pause) {
        // Plugging at pause 1 brings the device back only once the link's retrying has begun.
        if (pause == 1)
            sim.Plug(7);
    };
    ASSERT_TRUE(link.ReconnectMonitor(wait));
    sink.frames.clear();
    for (int i = 0; i < 200 && sink.frames.size() < 300; ++i)
        link.ReadMonitorData(wait);
    sim.Stop();
    unsetenv("VANTORIA_SERIAL_PORTS");
    EXPECT_EQ(parser.GetDeviceType(), 7);
    const auto ref = SyntheticLung(Lung(7)).Generate(30);
    const auto at = Positions(sink.frames, ref, 7);
    EXPECT_GE(at.size(), 300u);
    // Every frame after the replug must belong to the type-7 stream.
    EXPECT_EQ(at.size(), sink.frames.size());

    sim.Unplug();
}

TEST(MonitorSimulator, LinkNeverReplacesAFile)
{
    const ScratchFolder dir("vantsim");
    ASSERT_TRUE(dir.Made());
    const std::string file = (dir / "notes").string();
    std::ofstream(file) << "keep";
    MonitorSimulator sim(Lung(4));
    // The link path is refused because a regular file is there; Plug still succeeds, and the
    // file's text must be left as it was.
    EXPECT_FALSE(sim.SetLinkPath(file));
    ASSERT_TRUE(sim.Plug());
    std::string text;
    std::ifstream(file) >> text;
    EXPECT_EQ(text, "keep");
    sim.Unplug();
}

// Start and Stop from several threads at once leave one stream, or none after the last Stop.
TEST(SimulatedDevice, StartAndStopMayComeFromAnyThread)
{
    MonitorSimulator sim(Lung(4));
    CapnographSimulator sensor([&sim] { return sim.LatestCo2(); });
    ASSERT_TRUE(sim.Plug()) << sim.Error();
    ASSERT_TRUE(sensor.Plug()) << sensor.Error();
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&, c] {
            for (int i = 0; i < 50; ++i) {
                // Callers of even and odd c are in opposite phase, so Starts and Stops from
                // different threads interleave.
                if ((i + c) % 2 == 0) {
                    sim.Start(0);
                    sensor.Start();
                } else {
                    sim.Stop();
                    sensor.Stop();
                }
            }
        });
    for (auto& c : callers)
        c.join();
    sim.Stop();
    sensor.Stop();
    const uint64_t played = sim.SamplesPlayed();
    sim.NextFrames(3);
    // Only three more samples may be played here; a stream thread left running would add its own.
    EXPECT_EQ(sim.SamplesPlayed(), played + 3) << "a stream still runs after Stop";
    EXPECT_TRUE(sim.Plugged());
    EXPECT_TRUE(sensor.Plugged());
}

} // namespace
