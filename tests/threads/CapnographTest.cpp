// The CO2 sensor's search, first Start, reader thread and zero, against the simulated sensor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/Capnograph.h"
#include "platform/IniFile.h"
#include "tools/sim/CapnographSimulator.h"
#include "tests/fixtures/FakeCapnographStartUi.h"
#include "tools/sim/PseudoTerminal.h"
#include "tests/fixtures/RecordingView.h"
#include "tests/fixtures/ScratchFolder.h"
#include "tests/fixtures/ScriptedWait.h"
#include "tests/fixtures/WaitUntil.h"

namespace {

// Builds the string RecordingView records for a text shown in a panel, so expected events compare
// as plain strings.
std::string Panel(int panel, const std::string& text) { return RecordingView::Panel(panel, text); }

// Each test gets a fresh scratch folder, a plugged and started simulated sensor at a fixed link
// path, a silent pseudo-terminal in front of it, and VANTORIA_SERIAL_PORTS listing both; tests
// needing other ports rewrite the variable through Ports.
struct CapnographFixture : ::testing::Test
{
    ScratchFolder dir{"vantcap"};
    std::string sensorPath = (dir / "co2").string();
    std::string settingsFile = (dir / "Vantoria_1.38b.ini").string();
    // The sensor's source value; tests change it while the reader thread runs, hence atomic.
    std::atomic<int> co2{1234};
    CapnographSimulator sensor{[this] { return co2.load(); }};
    PseudoTerminal monitor; // a silent device in front of the sensor
    std::string monitorPath;
    RecordingView view;
    ScriptedWait wait;

    void SetUp() override
    {
        ASSERT_TRUE(dir.Made());
        ASSERT_TRUE(sensor.SetLinkPath(sensorPath));
        ASSERT_TRUE(sensor.Plug()) << sensor.Error();
        sensor.Start();
        Ports({monitor.SlavePath(), sensorPath});
    }
    void TearDown() override
    {
        sensor.Stop();
        sensor.Unplug();
        unsetenv("VANTORIA_SERIAL_PORTS");
    }

    // Joins the paths with ':' into the port list the search scans; an empty list sets an empty
    // string, leaving no port to scan.
    static void Ports(const std::vector<std::string>& paths)
    {
        std::string list;
        for (const std::string& p : paths)
            list += (list.empty() ? "" : ":") + p;
        setenv("VANTORIA_SERIAL_PORTS", list.c_str(), 1);
    }

    // monitorPath is read through the lambda at each call, so a test may set it after building the
    // Capnograph.
    Capnograph::Options Options(bool autoStart = false)
    {
        return {100.0, autoStart, settingsFile, [this] { return monitorPath; }, {}};
    }
};

TEST_F(CapnographFixture, SearchFindsTheSensorAndNeverProbesTheMonitorsPort)
{
    // The monitor's port comes first in the list, and the search must pass it by without writing
    // to it.
    monitorPath = monitor.SlavePath();
    Capnograph capnograph(view, Options());
    capnograph.SearchCapnograph(wait);

    EXPECT_TRUE(capnograph.IsCapnographOpen());
    EXPECT_EQ(capnograph.PortLabel(), "CO2 [1]");
    EXPECT_EQ(view.Events(), (std::vector<std::string>{Panel(1, Capnograph::kSearching), Panel(4, "CO2 [1]")}));
    EXPECT_TRUE(monitor.Read(0).empty()) << "nothing was sent to the monitor";
    // Searching opens the port but leaves the stream off; only StartCapnograph turns it on.
    EXPECT_FALSE(sensor.Streaming());

    // A later pass leaves a live sensor alone.
    view.Clear();
    capnograph.SearchCapnograph(wait);
    EXPECT_TRUE(view.Events().empty());
}

TEST_F(CapnographFixture, SensorNotFound)
{
    struct Case
    {
        const char* name;
        bool sensorIsTheMonitor; // the only sensor sits on the monitor's port
        bool autoStart;
        bool notFoundShown;
    };
    const Case cases[] = {
        {"no sensor", false, false, true},
        {"no sensor, autoStart", false, true, false},
        {"sensor on the monitor's port", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        // The sensor is listed only as the monitor's port, so skipping that port leaves nothing to
        // find.
        if (c.sensorIsTheMonitor) {
            Ports({sensorPath});
            monitorPath = sensorPath;
        } else {
            Ports({});
            monitorPath.clear();
        }
        Capnograph capnograph(view, Options(c.autoStart));
        capnograph.SearchCapnograph(wait);
        EXPECT_FALSE(capnograph.IsCapnographOpen());
        // autoStart suppresses the not-found message, but the port label is emptied either way.
        EXPECT_EQ(view.Count(Panel(1, Capnograph::kNotFound)), c.notFoundShown ? 1 : 0);
        EXPECT_EQ(view.Count(Panel(4, "")), 2) << "both scans empty the port label";
        // The sensor counts every 0xC9 it receives across all three cases, so zero means no port
        // holding it was probed.
        EXPECT_EQ(sensor.CommandCount(0xC9), 0);
    }
}

TEST_F(CapnographFixture, FirstStartConfiguresTheSensorAndReadsItOnItsOwnThread)
{
    {
        // The scope closes the ini file before the Capnograph reads it.
        TIniFile ini(settingsFile);
        ini.WriteInteger("Capnograph", "preasure", 720);
        // The key is written as "preasure", the spelling the code reads; its 720 reaches the
        // sensor as setting 1.
        ini.WriteInteger("Capnograph", "o2Compensation", 300); // out of range: the default goes
    }
    Capnograph capnograph(view, Options());
    capnograph.SearchCapnograph(wait);
    ASSERT_TRUE(capnograph.IsCapnographOpen());
    // Zero works on an open port before any Start has begun streaming.
    capnograph.Zero();
    ASSERT_TRUE(WaitUntil([&] { return sensor.ZeroCount() == 1; })) << "zero before streaming";

    FakeCapnographStartUi ui(settingsFile);
    // The first Start shows the dialog once, redraws once, sends five 0x84 settings and starts the
    // stream.
    capnograph.StartCapnograph(ui);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.dialogs, 1);
    EXPECT_EQ(ui.redraws, 1);
    EXPECT_EQ(sensor.CommandCount(0x84), 5) << "setting 7, the gas compensation, settings 1, 4 and 9";
    EXPECT_EQ(sensor.Setting(1), 720);
    EXPECT_EQ(sensor.Setting(4), 350);
    EXPECT_EQ(sensor.GasCompensation(), (std::vector<int>{16, 0, 0}));
    EXPECT_TRUE(sensor.Streaming());

    // 1234 is the fixture's starting source value, seen once the reader thread has taken a packet.
    ASSERT_TRUE(WaitUntil([&] { return capnograph.LatestCo2() == 1234; }));
    EXPECT_TRUE(capnograph.IsRunning());
    co2 = 4321;
    ASSERT_TRUE(WaitUntil([&] { return capnograph.LatestCo2() == 4321; }));

    // Status byte 0x09 reads as the two texts StatusText gives for it.
    sensor.SetStatus(0, 0x09);
    EXPECT_TRUE(view.WaitFor(Panel(5, "| Zero Required | Sensor Warm Up |")));
    capnograph.Zero();
    ASSERT_TRUE(WaitUntil([&] { return sensor.ZeroCount() == 2; })) << "zero while streaming";

    // A later Start neither reconfigures nor restarts it.
    capnograph.StartCapnograph(ui);
    EXPECT_EQ(ui.dialogs, 1);
    EXPECT_EQ(sensor.CommandCount(0x84), 5);
    // 0x80 was sent once, by the first Start.
    EXPECT_EQ(sensor.CommandCount(0x80), 1);

    capnograph.Shutdown();
    EXPECT_EQ(capnograph.LatestCo2(), 0) << "the loop ends with CO2 0";
}

// The sensor's status stands in panel 5 while a study runs. Stop empties the panel, and the
// reader, which goes on reading the sensor, leaves it empty, also when the status changes, until
// the next Start.
TEST_F(CapnographFixture, TheStatusStandsInItsPanelOnlyWhileAStudyRuns)
{
    // Read by the reader thread, hence atomic.
    std::atomic<bool> studyRunning{true};
    Capnograph::Options options = Options();
    options.studyRunning = [&] { return studyRunning.load(); };
    Capnograph capnograph(view, options);
    capnograph.SearchCapnograph(wait);
    ASSERT_TRUE(capnograph.IsCapnographOpen());
    FakeCapnographStartUi ui(settingsFile);
    capnograph.StartCapnograph(ui);
    // "|" is the text of a status with no flags set.
    ASSERT_TRUE(view.WaitFor(Panel(5, "|")));

    studyRunning = false;
    ASSERT_TRUE(view.WaitFor(Panel(5, "")));
    const std::string warmUp = Panel(5, "| Zero Required | Sensor Warm Up |");
    sensor.SetStatus(0, 0x09);
    // The packet that brings the new status, and one after it: the reader has dealt with the first.
    for (int value : {999, 998}) {
        co2 = value;
        ASSERT_TRUE(WaitUntil([&] { return capnograph.LatestCo2() == value; }));
    }
    // The warm-up text never appeared while no study ran, and the last panel-5 event below must
    // still be the empty one.
    EXPECT_EQ(view.Count(warmUp), 0);
    std::vector<std::string> panel5;
    for (const std::string& e : view.Events())
        if (e.rfind(Panel(5, ""), 0) == 0)
            panel5.push_back(e);
    ASSERT_FALSE(panel5.empty());
    EXPECT_EQ(panel5.back(), Panel(5, ""));

    // Turning the flag back on, with the status unchanged, shows it again.
    studyRunning = true;
    EXPECT_TRUE(view.WaitFor(warmUp)) << "the next Start shows the status again";
    capnograph.Shutdown();
}

// Each case builds a new Capnograph against the same simulator, replugging it first because
// earlier cases unplug it.
TEST_F(CapnographFixture, FirstStartThatFailsStartsNoReader)
{
    struct Case
    {
        const char* name;
        bool found;
        bool autoStart;
        bool unplugBeforeStart;
        bool unplugInDialog;
        std::vector<std::string> messages;
        int dialogs;
    };
    // "no sensor port" never searches, so Start shows neither message nor dialog; the unplug cases
    // fail with the named message, and the dialog case still counts its one dialog.
    const Case cases[] = {
        {"no sensor port", false, false, false, false, {}, 0},
        {"sensor gone before the configuration", true, false, true, false, {Capnograph::kNotSynchronised}, 0},
        {"sensor gone during the dialog", true, false, false, true, {Capnograph::kNoData}, 1},
        {"autoStart: no dialog", true, true, false, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sensor.Plug());
        Capnograph capnograph(view, Options(c.autoStart));
        if (c.found)
            capnograph.SearchCapnograph(wait);
        if (c.unplugBeforeStart)
            sensor.Unplug();
        FakeCapnographStartUi ui(settingsFile);
        ui.onDialog = [&] {
            if (c.unplugInDialog)
                sensor.Unplug();
        };
        capnograph.StartCapnograph(ui);
        EXPECT_EQ(ui.messages, c.messages);
        EXPECT_EQ(ui.dialogs, c.dialogs);
        // A reader is expected only where a port was found and Start left no message; only then
        // does the wait get a limit of 20 instead of 0.
        const bool streams = c.messages.empty() && c.found;
        EXPECT_EQ(WaitUntil([&] { return capnograph.IsRunning(); }, streams ? 20 : 0), streams);
    }
}

TEST_F(CapnographFixture, AutoStartChangedInTheSettingsDialogIsFollowedWithoutRestart)
{
    struct Case
    {
        const char* name;
        bool atStartUp, now;
    };
    const Case cases[] = {{"turned on", false, true}, {"turned off", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sensor.Plug());
        // Ports are restored each round, because the second half of the previous round emptied
        // them.
        Ports({monitor.SlavePath(), sensorPath});
        Capnograph found(view, Options(c.atStartUp));
        // SetAutoStart overrides what Options gave at construction; both the dialog and the
        // not-found message follow the new value.
        found.SetAutoStart(c.now);
        found.SearchCapnograph(wait);
        ASSERT_TRUE(found.IsCapnographOpen());
        FakeCapnographStartUi ui(settingsFile);
        found.StartCapnograph(ui);
        EXPECT_EQ(ui.dialogs, c.now ? 0 : 1);

        Ports({});
        view.Clear();
        Capnograph absent(view, Options(c.atStartUp));
        absent.SetAutoStart(c.now);
        absent.SearchCapnograph(wait);
        EXPECT_EQ(view.Count(Panel(1, Capnograph::kNotFound)), c.now ? 0 : 1);
    }
}

TEST(CapnographStatusText, FlagsInTheirOrder)
{
    struct Case
    {
        int status1, status2;
        const char* text;
    };
    // status2 0x04 alone gives Zero in Progress but 0x0C gives Zero error, and 0x02 gives Sensor
    // Over Temp but 0x03 Temperature Unstable, so those bit pairs are read together; status1 0x74
    // sets none of the bits used here and yields only "|".
    const Case cases[] = {
        {0, 0, "|"},
        {0, 0x09, "| Zero Required | Sensor Warm Up |"},
        {0x08, 0, "| CO2 Out of Range |"},
        {0x01, 0, "| Check Adapter |"},
        {0x02, 0x20, "| Check Adapter | Current Source Error |"},
        {0, 0x40, "| Current Source Error |"},
        {0, 0x10, "| Capnostat not initialized |"},
        {0, 0x04, "| Zero in Progress |"},
        {0, 0x0C, "| Zero error |"},
        {0, 0x02, "| Sensor Over Temp |"},
        {0, 0x03, "| Temperature Unstable |"},
        {0x0B, 0x7F,
         "| CO2 Out of Range | Check Adapter | Current Source Error | Capnostat not initialized | Zero error "
         "| Temperature Unstable |"},
        {0x74, 0, "|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Capnograph::StatusText(c.status1, c.status2), c.text) << c.status1 << " " << c.status2;
}

} // namespace
