#include <gmock/gmock.h>

#include <functional>

#include "tests/acquisition/LinkFixture.h"
#include "tools/sim/PseudoTerminal.h"

using ::testing::ElementsAre;

namespace {

// A D2XX monitor that sends exactly what the test feeds it.
struct MonitorLinkRead : LinkFixture
{
    int device = -1;

    void SetUp() override
    {
        LinkFixture::SetUp();
        device = d2xx.AddDevice("28000001");
        d2xx.Stream(device, {0x55, 0x00}); // enough for the probe
        ASSERT_TRUE(link.SearchMonitorD2xx(wait));
        d2xx.Stream(device, {});
        view.Clear();
        d2xx.ClearCalls();
    }
    void Read(const std::vector<uint8_t>& bytes)
    {
        d2xx.Feed(device, bytes);
        link.ReadMonitorData(wait);
    }
    std::vector<int> Co2s() const
    {
        std::vector<int> out;
        for (const auto& f : sink.frames)
            out.push_back(f.co2);
        return out;
    }
};

MonitorFrame Sample(int i) { return MonitorFrame{26, i, i, i, i, 0, 0, 0}; }

// A link of its own with nothing found yet.
struct LinkRig
{
    FakeD2xx d2xx;
    RecordingView view;
    ScriptedWait wait;
    LinkFrameSink sink;
    MonitorParser parser{sink};
    MonitorLink link{d2xx, parser, view};
};

TEST_F(MonitorLinkRead, ReadsEightReadUnitsAndDropsBytesWhileNotAcquiring)
{
    TestFrameBuilder stream(1);
    stream.Announcement(1).Frame(Sample(1));
    Read(stream.Bytes());
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(link.LastReadCount(), 15);

    link.SetAcquiring(true);
    TestFrameBuilder more(1);
    Read(more.Announcement(1).Frame(Sample(2)).Bytes());
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0].frame, Sample(2));
    Read({});
    // 8 units of the initial 17 bytes, then of type 1's 11 bytes.
    EXPECT_THAT(d2xx.CallsOf(device), ElementsAre("Read 136", "Read 136", "Read 88"));
}

TEST_F(MonitorLinkRead, Co2IsInterpolatedAcrossEachRead)
{
    link.SetAcquiring(true);
    TestFrameBuilder announce(1);
    Read(announce.Announcement(1).Bytes()); // prev := 0
    co2 = 880;
    TestFrameBuilder two(1);
    Read(two.Frame(Sample(1)).Frame(Sample(2)).Bytes());
    // The checksum bytes are bytes 10 and 21 of 22: 0 + i x 880 / 22.
    EXPECT_THAT(Co2s(), ElementsAre(400, 840));
    TestFrameBuilder one(1);
    Read(one.Frame(Sample(3)).Bytes());
    EXPECT_EQ(Co2s().back(), 880);
}

TEST_F(MonitorLinkRead, EmptyReadStillTakesTheCurrentCo2)
{
    link.SetAcquiring(true);
    TestFrameBuilder announce(1);
    Read(announce.Announcement(1).Bytes());
    co2 = 1000;
    Read({});
    EXPECT_EQ(link.LastReadCount(), 0);
    EXPECT_TRUE(sink.frames.empty());
    TestFrameBuilder one(1);
    Read(one.Frame(Sample(1)).Bytes());
    EXPECT_THAT(Co2s(), ElementsAre(1000));
}

TEST_F(MonitorLinkRead, FailedReadOrNoLinkMarksTheLinkLost)
{
    link.ReadMonitorData(wait);
    EXPECT_FALSE(link.LinkLost());
    d2xx.Unplug(device);
    link.ReadMonitorData(wait);
    EXPECT_TRUE(link.LinkLost());

    FakeD2xx none;
    MonitorLink unlinked(none, parser, view);
    unlinked.ReadMonitorData(wait);
    EXPECT_TRUE(unlinked.LinkLost());
}

TEST_F(MonitorLinkRead, LinkTestClosesADeadDevice)
{
    EXPECT_TRUE(link.CheckDeviceLink());
    d2xx.Unplug(device);
    EXPECT_FALSE(link.CheckDeviceLink());
    EXPECT_EQ(link.GetConnectionKind(), kNoMonitor);
    EXPECT_FALSE(d2xx.IsOpen(device));
    EXPECT_FALSE(link.CheckDeviceLink());
}

TEST_F(MonitorLinkRead, StartPurgesTheD2xxBuffersBeforeTheNextParse)
{
    link.DiscardBufferedInput();
    EXPECT_TRUE(d2xx.CallsOf(device).empty()) << "the reading thread purges, between its reads";
    link.ReadMonitorData(wait);
    EXPECT_THAT(d2xx.CallsOf(device), ElementsAre("Read 136", "Purge 3"));
    link.ReadMonitorData(wait);
    EXPECT_THAT(d2xx.CallsOf(device), ElementsAre("Read 136", "Purge 3", "Read 136"));
}

// What the monitor sent while nothing read the link waits in the D2XX buffers or the serial port's
// input: Start throws it away, the block being read at the time with it, and the parser takes up
// the stream again at the next frame. The first sample of the study is one sent after Start.
TEST(MonitorLinkStart, DiscardsWhatEitherKindOfLinkBufferedBeforeIt)
{
    // Frames of type 1 whose flow tells when they were sent; sent before Start: below 5000.
    const auto frames = [](int flowFrom, int count, bool announce) {
        TestFrameBuilder b(1);
        for (int i = 0; i < count; ++i)
            b.Frame(MonitorFrame{announce ? 1 : 26, 1, flowFrom + i, 2 * i, 3, 0, 0, 0});
        return b.Bytes();
    };
    // The link is found, then the user waits 12 s at Ready while nothing reads it: the terminal
    // keeps what it can hold of the frames sent meanwhile, as a port nobody reads does.
    constexpr int kWaitFrames = 12 * 256;
    const std::vector<uint8_t> backlog = frames(1000, kWaitFrames, true);
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial port" : "D2XX");
        LinkRig rig;
        FakeD2xx& d2xx = rig.d2xx;
        ScriptedWait& wait = rig.wait;
        LinkFrameSink& sink = rig.sink;
        MonitorLink& link = rig.link;
        PseudoTerminal monitor;
        std::function<void(const std::vector<uint8_t>&)> send;
        if (serial) {
            setenv("VANTORIA_SERIAL_PORTS", monitor.SlavePath().c_str(), 1);
            send = [&](const std::vector<uint8_t>& bytes) { ASSERT_EQ(monitor.Write(bytes), bytes.size()); };
            send(frames(0, 300, true));
            ASSERT_TRUE(link.SearchMonitorSerial(wait));
            unsetenv("VANTORIA_SERIAL_PORTS");
            // More than one read and more than the terminal's line buffer waits.
            EXPECT_GT(monitor.Write(backlog), size_t(4096));
        } else {
            const int device = d2xx.AddDevice("28000001");
            send = [&d2xx, device](const std::vector<uint8_t>& bytes) { d2xx.Feed(device, bytes); };
            d2xx.Stream(device, {0x55, 0x00}); // enough for the probe
            ASSERT_TRUE(link.SearchMonitorD2xx(wait));
            d2xx.Stream(device, {});
            send(backlog);
        }
        // Then Start.
        link.DiscardBufferedInput();
        link.SetAcquiring(true);
        link.ReadMonitorData(wait);
        // A USB bridge's chip hands over what it held while nobody read it only after the
        // purge; the D2XX purge clears the chip itself.
        if (serial) {
            send(frames(2000, 20, false));
            const long paused = wait.pausedMs;
            link.ReadMonitorData(wait);
            EXPECT_EQ(wait.pausedMs - paused, MonitorLink::kSecondPurgeMs);
        }
        send(frames(5000, 40, true));
        for (int i = 0; i < 4; ++i)
            link.ReadMonitorData(wait);
        ASSERT_FALSE(sink.frames.empty());
        EXPECT_EQ(sink.frames.front().frame.flow, 5001) << "the first live frame announces the type";
        for (const auto& f : sink.frames)
            ASSERT_GE(f.frame.flow, 5000);
    }
}

TEST_F(MonitorLinkRead, ReconnectionOffersStartAgainOnceTheMonitorIsBack)
{
    d2xx.Unplug(device);
    link.ReadMonitorData(wait);
    ASSERT_TRUE(link.LinkLost());
    wait.onPause = [this](int) {
        d2xx.Replug(device);
        d2xx.Stream(device, {0x55, 0x00});
    };
    ASSERT_TRUE(link.ReconnectMonitor(wait));
    EXPECT_FALSE(link.LinkLost());
    EXPECT_EQ(link.GetConnectionKind(), kMonitorD2xx);
    EXPECT_EQ(wait.pauses, 1);
    EXPECT_THAT(view.Events(),
                ElementsAre("start off", RecordingView::Panel(1, MonitorLink::kReconnecting), RecordingView::Panel(0, ""),
                            RecordingView::Panel(0, "  Serial number: 28000001"), RecordingView::Panel(3, ""),
                            "enable start", RecordingView::Panel(1, MonitorLink::kReady)));
}

TEST_F(MonitorLinkRead, ReconnectionEndsOnStop)
{
    d2xx.Unplug(device);
    link.ReadMonitorData(wait);
    wait.onPause = [this](int) { wait.Stop(); };
    EXPECT_FALSE(link.ReconnectMonitor(wait));
    EXPECT_EQ(view.Count("enable start"), 0);
}

TEST(MonitorLinkSerialRead, HangUpMarksTheLinkLostAndTheLinkTestFails)
{
    PseudoTerminal monitor;
    setenv("VANTORIA_SERIAL_PORTS", monitor.SlavePath().c_str(), 1);
    monitor.Write(MonitorStream(40));
    LinkRig rig;
    MonitorLink& link = rig.link;
    ScriptedWait& wait = rig.wait;
    ASSERT_TRUE(link.SearchMonitorSerial(wait));
    unsetenv("VANTORIA_SERIAL_PORTS");

    link.ReadMonitorData(wait);
    EXPECT_FALSE(link.LinkLost());
    EXPECT_TRUE(link.CheckDeviceLink());
    monitor.HangUp();
    link.ReadMonitorData(wait);
    EXPECT_TRUE(link.LinkLost());
    EXPECT_FALSE(link.CheckDeviceLink());
    EXPECT_EQ(link.GetConnectionKind(), kNoMonitor);
}

using MonitorLinkDiscovery = LinkFixture;

TEST_F(MonitorLinkDiscovery, PassSearchesUntilAMonitorIsFoundThenOffersStart)
{
    wait.onPause = [this](int) { AddMonitor("28000001"); };
    link.SearchDevices(wait);
    EXPECT_EQ(wait.pauses, 1);
    EXPECT_EQ(wait.pausedMs, 500);
    EXPECT_EQ(elapsedResets, 1);
    EXPECT_EQ(capnographSearches, 1);
    EXPECT_THAT(view.Events(), ElementsAre(RecordingView::Panel(1, MonitorLink::kSearching),
                                           RecordingView::Panel(0, "  Serial number: 28000001"),
                                           RecordingView::Panel(3, ""), RecordingView::Panel(1, MonitorLink::kReady),
                                           "start on", "autostart"));

    view.Clear();
    link.SearchDevices(wait); // the link is open: only the offer is made again
    EXPECT_THAT(view.Events(), ElementsAre(RecordingView::Panel(1, MonitorLink::kReady), "start on", "autostart"));
}

TEST_F(MonitorLinkDiscovery, StopDuringTheSearchEndsThePass)
{
    wait.onPause = [this](int) { wait.Stop(); };
    link.SearchDevices(wait);
    EXPECT_EQ(capnographSearches, 0);
    EXPECT_THAT(view.Events(), ElementsAre(RecordingView::Panel(1, MonitorLink::kSearching)));
}

} // namespace
