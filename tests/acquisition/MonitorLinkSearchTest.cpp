/*
 * Tests MonitorLink's search for a monitor over D2XX devices and over serial ports, using the
 * fixture's fake D2XX driver, a recording view and pseudo terminals. The D2XX tests check several
 * things: the exact order of set-up calls recorded for each device, which serial numbers are
 * taken, and how a failed call or a failed probe makes the search skip a candidate. The confirm
 * tests cover the question asked while a recording has lost its device: a declined serial is
 * remembered until a search finds no device at all. The serial tests list their ports through an
 * environment variable and check port holding, the probe's resync rule and how ids pass between
 * serial and D2XX records.
 */
#include <gmock/gmock.h>

#include "tests/acquisition/LinkFixture.h"
#include "tools/sim/PseudoTerminal.h"

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

namespace {

using MonitorLinkD2xx = LinkFixture;

TEST_F(MonitorLinkD2xx, FindsTheMonitorAndSetsItUp)
{
    const int d = AddMonitor("28001234");
    parser.ParseMonitorByte(0x00, 0); // the parser had been running
    ASSERT_TRUE(link.SearchMonitorD2xx(wait));

    EXPECT_EQ(link.GetConnectionKind(), kMonitorD2xx);
    EXPECT_TRUE(d2xx.IsOpen(d));
    const std::vector<std::string> calls = d2xx.CallsOf(d);
    // Only the first nine calls are pinned; the tenth and later calls, such as further one-byte
    // reads, may vary.
    ASSERT_GE(calls.size(), 10u);
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 9),
                ElementsAre("Open 0", "GetDeviceInfoDetail 0", "ResetDevice", "SetLatencyTimer 2",
                            "SetBaudRate 230400", "SetDataCharacteristics 8 0 0", "SetTimeouts 500 50", "Purge 3",
                            "Read 1"));
    EXPECT_EQ(link.DeviceSerial(), 28001234.0f);
    // Panel 0 gets the serial text and panel 3 is cleared.
    EXPECT_THAT(view.Events(), ElementsAre(RecordingView::Panel(0, "  Serial number: 28001234"),
                                           RecordingView::Panel(3, "")));
    EXPECT_EQ(link.D2xxIds().current, "28001234");
    // No recording is running, so the device is taken without a question.
    EXPECT_FALSE(Asked());
}

TEST_F(MonitorLinkD2xx, SearchResetsTheParser)
{
    AddMonitor("28001234");
    TestFrameBuilder announcement(4);
    for (uint8_t b : announcement.Announcement(4).Bytes())
        parser.ParseMonitorByte(b, 0);
    ASSERT_EQ(parser.GetDeviceType(), 4);
    ASSERT_TRUE(link.SearchMonitorD2xx(wait));
    // One byte fed after the search shows the type is back to -1; without the reset it would still
    // read 4 from the announcement above.
    parser.ParseMonitorByte(0x00, 0);
    EXPECT_EQ(parser.GetDeviceType(), -1);
}

// One serial number and whether the search should keep that device open.
struct FamilyRow
{
    const char* serial;
    bool used;
};

class MonitorLinkFamily : public LinkFixture, public ::testing::WithParamInterface<FamilyRow>
{
};

TEST_P(MonitorLinkFamily, OnlyTheMonitorFamilyIsUsed)
{
    const int d = AddMonitor(GetParam().serial);
    EXPECT_EQ(link.SearchMonitorD2xx(wait), GetParam().used);
    EXPECT_EQ(d2xx.IsOpen(d), GetParam().used);
    const std::vector<std::string> calls = d2xx.CallsOf(d);
    // Every candidate is set up and probed before the family decides.
    EXPECT_THAT(calls, IsSupersetOf({"Open 0", "SetBaudRate 230400", "Purge 3", "Read 1"}));
    if (!GetParam().used) {
        // A rejected candidate is closed last, after it has been set up and probed.
        EXPECT_EQ(calls.back(), "Close");
    }
}

// "28…" and "29…" are taken; "27…", the one-digit "2" and "FT28ABCD" are not, so the "28" must be
// at the start.
INSTANTIATE_TEST_SUITE_P(Serials, MonitorLinkFamily,
                         ::testing::Values(FamilyRow{"28000001", true}, FamilyRow{"29123456", true},
                                           FamilyRow{"27000001", false}, FamilyRow{"2", false},
                                           FamilyRow{"FT28ABCD", false}));

TEST_F(MonitorLinkD2xx, SerialThatIsNoNumberGivesZero)
{
    // The serial starts with "28" and is still taken, but it is not all digits, so its number
    // reads as 0.
    AddMonitor("28A1");
    ASSERT_TRUE(link.SearchMonitorD2xx(wait));
    EXPECT_EQ(link.DeviceSerial(), 0.0f);
}

TEST_F(MonitorLinkD2xx, FailedCallsSkipTheCandidate)
{
    // The first two set-up calls do not count; a failure of any later one skips the device.
    const std::vector<std::pair<std::string, bool>> cases{
        {"ResetDevice", true},    {"SetLatencyTimer", true}, {"SetBaudRate", false},
        {"SetDataCharacteristics", false}, {"SetTimeouts", false}, {"Purge", false},
        {"Read", false},          {"GetDeviceInfoDetail", false}, {"Open", false}};
    // Each case builds its own driver and link so that a failure cannot carry over; true means the
    // device stays open despite the failed call.
    for (const auto& [call, used] : cases) {
        FakeD2xx fake;
        const int d = fake.AddDevice("28000001");
        fake.Stream(d, MonitorStream());
        fake.FailCall(d, call);
        MonitorLink l(fake, parser, view);
        EXPECT_EQ(l.SearchMonitorD2xx(wait), used) << call;
        EXPECT_EQ(fake.IsOpen(d), used) << call;
    }
}

TEST_F(MonitorLinkD2xx, TriesTheNextIndexAfterAFailure)
{
    // Index 0 fails to open and index 1 has no stream, so its probe times out; only index 2
    // answers.
    const int busy = AddMonitor("28000001");
    d2xx.FailCall(busy, "Open");
    const int silent = d2xx.AddDevice("28000002");
    const int good = AddMonitor("28000003");
    ASSERT_TRUE(link.SearchMonitorD2xx(wait));
    EXPECT_FALSE(d2xx.IsOpen(silent));
    EXPECT_TRUE(d2xx.IsOpen(good));
    EXPECT_EQ(link.D2xxIds().current, "28000003");
}

TEST_F(MonitorLinkD2xx, ProbeDecidesOnTheByteAfterSync)
{
    struct Row
    {
        std::vector<uint8_t> bytes;
        bool d2xx;
    };
    // 99 bytes of 0x01, then sync and 0x01.
    std::vector<uint8_t> lateSync(101, 0x01);
    lateSync[99] = 0x55;
    // The byte after sync decides: 35 and 0 accept, 36 rejects. In the 100-byte rows the deciding
    // byte would be the 101st read.
    const std::vector<Row> rows{
        {{0x55, 35}, true},
        {{0x00, 0x55, 0x00}, true},
        {{0x55, 36}, false},
        {{0x55, 0xFF, 0x55, 0x01}, false}, // the D2XX probe gives up at once
        {{}, false},                       // nothing within the time-out
        {std::vector<uint8_t>(100, 0x01), false},
        {lateSync, false}, // 100 reads only
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        FakeD2xx fake;
        const int d = fake.AddDevice("28000001");
        // Feed hands over only these bytes, unlike the full stream AddMonitor sets up.
        fake.Feed(d, rows[i].bytes);
        MonitorLink l(fake, parser, view);
        uint32_t count = 0;
        int handle = -1;
        // The list is built and index 0 opened here so the probe runs on a bare handle, with none
        // of the search's set-up calls.
        fake.CreateDeviceInfoList(count);
        ASSERT_EQ(fake.Open(0, handle), kD2xxOk);
        EXPECT_EQ(l.ProbeMonitorD2xx(handle), rows[i].d2xx) << "row " << i;
    }
}

TEST_F(MonitorLinkD2xx, NoDeviceForgetsTheDeclinedOne)
{
    RecordingOnLostD2xx("28000001");
    const int b = AddMonitor("28000002");
    ASSERT_FALSE(link.SearchMonitorD2xx(wait)); // asked, answered No
    EXPECT_EQ(link.D2xxIds().declined, "28000002");
    d2xx.Unplug(b);
    // With the device count failing, the search finds no device, and that is what clears the
    // declined serial.
    d2xx.FailCount(true);
    EXPECT_FALSE(link.SearchMonitorD2xx(wait));
    EXPECT_EQ(link.D2xxIds().declined, "");
}

using MonitorLinkConfirm = LinkFixture;

TEST_F(MonitorLinkConfirm, NotRecordingAcceptsAnyMonitorWithoutAQuestion)
{
    const int a = AddMonitor("28000001");
    ASSERT_TRUE(link.SearchMonitorD2xx(wait));
    link.CloseMonitor();
    d2xx.Unplug(a);
    AddMonitor("29000002");
    ASSERT_TRUE(link.SearchMonitorD2xx(wait));
    EXPECT_FALSE(Asked());
    EXPECT_EQ(link.D2xxIds().current, "29000002");
}

TEST_F(MonitorLinkConfirm, DifferentDeviceIsAskedAboutOnceWhileItStaysConnected)
{
    // Recording has lost 28000001, so 28000002 is a different device and the view's default answer
    // is No.
    RecordingOnLostD2xx("28000001");
    const int b = AddMonitor("28000002");

    EXPECT_FALSE(link.SearchMonitorD2xx(wait)); // No
    EXPECT_FALSE(link.SearchMonitorD2xx(wait));
    EXPECT_FALSE(d2xx.IsOpen(b));
    EXPECT_EQ(view.Count("question"), 1);

    // A search with nothing plugged in forgets the decline, so the replugged device is asked about
    // again.
    d2xx.Unplug(b);
    EXPECT_FALSE(link.SearchMonitorD2xx(wait));
    d2xx.Replug(b);
    view.Answer(true);
    EXPECT_TRUE(link.SearchMonitorD2xx(wait));
    EXPECT_EQ(view.Count("question"), 2);
    // After Yes the new serial fills the first two ids and the third is empty.
    EXPECT_EQ(link.D2xxIds(), (MonitorLink::DeviceIds{"28000002", "28000002", ""}));
}

TEST_F(MonitorLinkConfirm, StudyDeviceComingBackIsTakenWithoutAQuestion)
{
    // The helper returns the lost device's index, so the same serial comes back.
    const int a = RecordingOnLostD2xx("28000001");
    d2xx.Replug(a);
    EXPECT_TRUE(link.SearchMonitorD2xx(wait));
    EXPECT_FALSE(Asked());
}

TEST_F(MonitorLinkConfirm, StopWhileAskingRefusesWithoutRememberingTheDevice)
{
    RecordingOnLostD2xx("28000001");
    AddMonitor("28000002");
    // The question stays unanswered and the wait is stopped, so the confirm ends as a refusal that
    // is not stored as a decline.
    view.HoldQuestions(true);
    wait.Stop();
    EXPECT_FALSE(link.ConfirmMonitorD2xx("28000002", wait));
    EXPECT_EQ(link.D2xxIds().declined, "");
}

struct SerialLink : LinkFixture
{
    // Listed first, so it is port 0; it never writes, so its probe finds nothing.
    PseudoTerminal silent;
    PseudoTerminal monitor;

    void SetUp() override
    {
        ASSERT_TRUE(silent.IsOpen() && monitor.IsOpen());
        // Ports are listed in order, separated by ':', overwriting any earlier value.
        setenv("VANTORIA_SERIAL_PORTS", (silent.SlavePath() + ":" + monitor.SlavePath()).c_str(), 1);
        monitor.Write(MonitorStream(40));
    }
};

TEST_F(SerialLink, FindsTheMonitorOnItsPortNumber)
{
    // The monitor is the second listed port, so it is reported as number 1: "Vantrel [1]" and
    // "COM1".
    ASSERT_TRUE(link.SearchMonitorSerial(wait));
    EXPECT_EQ(link.GetConnectionKind(), kMonitorSerial);
    EXPECT_THAT(view.Events(), ElementsAre(RecordingView::Panel(3, "Vantrel [1]")));
    EXPECT_EQ(link.SerialIds().current, "COM1");
    // The silent port was closed again; the monitor's port stays held.
    SerialPort other;
    // A second open succeeds only on a port the link no longer holds.
    EXPECT_TRUE(other.Open(silent.SlavePath()));
    EXPECT_FALSE(other.Open(monitor.SlavePath()));
}

// The CO2 sensor's scan keeps off the monitor's port also while the link is down.
TEST_F(SerialLink, MonitorPortIsRememberedUntilAD2xxMonitorIsFound)
{
    EXPECT_EQ(link.MonitorPortPath(), "");
    ASSERT_TRUE(link.SearchMonitorSerial(wait));
    EXPECT_EQ(link.MonitorPortPath(), monitor.SlavePath());
    link.CloseMonitor();
    // Closing keeps the path, so the CO2 scan still avoids that port.
    EXPECT_EQ(link.MonitorPortPath(), monitor.SlavePath());
    AddMonitor("28000003");
    ASSERT_TRUE(link.SearchMonitorD2xx(wait));
    EXPECT_EQ(link.MonitorPortPath(), "");
}

TEST_F(SerialLink, PortHeldElsewhereIsSkipped)
{
    SerialPort holder;
    ASSERT_TRUE(holder.Open(monitor.SlavePath()));
    // Only the held port is listed, so nothing else can be found.
    setenv("VANTORIA_SERIAL_PORTS", monitor.SlavePath().c_str(), 1);
    EXPECT_FALSE(link.SearchMonitorSerial(wait));
    EXPECT_EQ(link.GetConnectionKind(), kNoMonitor);
}

TEST_F(SerialLink, ProbeOnlyRestartsTheSyncWaitOnABadId)
{
    struct Row
    {
        std::vector<uint8_t> bytes;
        bool found;
    };
    // A bad id sends the serial probe back to waiting for 0x55 from the next byte on. The bad id
    // byte itself never counts as a sync, so 0x55 0x55 0x01 fails.
    const std::vector<Row> rows{
        {{0x55, 35}, true},
        {{0x55, 36}, false},
        {{0x55, 0xFF, 0x55, 0x01}, true}, // unlike the D2XX probe
        {{0x55, 0x55, 0x01}, false},      // the second 0x55 was the deciding byte
        {{}, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        PseudoTerminal device;
        SerialPort port;
        ASSERT_TRUE(port.Open(device.SlavePath()));
        // Configured as the search would configure it, before any bytes arrive.
        MonitorLink::ConfigureMonitorPort(port);
        device.Write(rows[i].bytes);
        EXPECT_EQ(MonitorLink::ProbeMonitorSerial(port), rows[i].found) << "row " << i;
    }
}

TEST_F(SerialLink, RecordingBegunOnAPortContinuesOnD2xxAfterYes)
{
    ASSERT_TRUE(link.SearchMonitorSerial(wait));
    link.SetAcquiring(true);
    // Marks the current serial port as the study's device, so the D2XX device found later is a
    // different one and is asked about.
    link.MarkStudyDevices();
    ASSERT_EQ(link.SerialIds().study, "COM1");
    link.CloseMonitor();
    AddMonitor("28000009");
    view.Answer(true);
    ASSERT_TRUE(link.SearchMonitorD2xx(wait));
    EXPECT_EQ(view.Count("question"), 1);
    EXPECT_EQ(link.SerialIds(), MonitorLink::DeviceIds{});
    EXPECT_EQ(link.D2xxIds(), (MonitorLink::DeviceIds{"28000009", "28000009", ""}));
}

TEST_F(SerialLink, AfterADeclinedD2xxDeviceAPortIsRefusedWithoutAQuestion)
{
    RecordingOnLostD2xx("28000001");
    AddMonitor("28000002");
    ASSERT_FALSE(link.SearchMonitorD2xx(wait)); // asked, No
    ASSERT_EQ(view.Count("question"), 1);
    // Refused at once: the decline above carries over to serial ports, with no second question and
    // no serial ids set.
    EXPECT_FALSE(link.ConfirmMonitorSerial("COM1", wait));
    EXPECT_EQ(view.Count("question"), 1);
    EXPECT_EQ(link.SerialIds(), MonitorLink::DeviceIds{});
}

} // namespace
