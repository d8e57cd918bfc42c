/*
 * Shared fixture for MonitorLink tests: a fake D2XX layer, a view that records what the link
 * shows, a scripted wait, and a MonitorParser whose frames land in LinkFrameSink. The link's hooks
 * count elapsed-time resets and capnograph searches and return the fixture's co2 field, so a test
 * sets co2 to choose the CO2 the link attaches to frames. SetUp sets VANTORIA_SERIAL_PORTS to
 * empty and TearDown removes it.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "tests/fixtures/FakeD2xx.h"
#include "tests/fixtures/RecordingView.h"
#include "tests/fixtures/ScriptedWait.h"
#include "tools/sim/TestFrameBuilder.h"

struct LinkFrameSink : MonitorParser::Sink
{
    struct Got
    {
        MonitorFrame frame;
        int co2;
    };
    std::vector<Got> frames;

    void ProcessMonitorFrame(int id, int value, int flow, int volume, int paw, int pes, int pga, int co2,
                             int extra) override
    {
        // CO2 is kept beside the frame; the frame's last field holds the extra argument.
        frames.push_back({{id, value, flow, volume, paw, pes, pga, extra}, co2});
    }
    void SetMonitorScales(double, double) override {}
    void ShowMonitorNotice(const char*) override {}
};

// A monitor of type 1 as it streams: its announcement, then samples.
inline std::vector<uint8_t> MonitorStream(int frames = 8)
{
    TestFrameBuilder b(1);
    b.AnnouncementFrame();
    for (int i = 0; i < frames; ++i)
        b.Frame(MonitorFrame{26, i, 10 * i, 20 * i, 3, 0, 0, 0});
    return b.Bytes();
}

struct LinkFixture : ::testing::Test
{
    FakeD2xx d2xx;
    RecordingView view;
    ScriptedWait wait;
    LinkFrameSink sink;
    MonitorParser parser{sink};
    int co2 = 0;
    int capnographSearches = 0;
    int elapsedResets = 0;
    MonitorLink link{d2xx, parser, view,
                     MonitorLink::Hooks{[this] { ++elapsedResets; }, [] { return false; },
                                        [this](LinkWait&) { ++capnographSearches; }, [this] { return co2; }}};

    void SetUp() override { setenv("VANTORIA_SERIAL_PORTS", "", 1); }
    void TearDown() override { unsetenv("VANTORIA_SERIAL_PORTS"); }

    int AddMonitor(const std::string& serial)
    {
        const int d = d2xx.AddDevice(serial);
        d2xx.Stream(d, MonitorStream());
        return d;
    }
    // True once the view has shown any question.
    bool Asked() const { return view.Count("question") > 0; }
    // A recording begun on a D2XX monitor whose device is then unplugged; returns that device.
    int RecordingOnLostD2xx(const std::string& serial)
    {
        const int d = AddMonitor(serial);
        EXPECT_TRUE(link.SearchMonitorD2xx(wait));
        link.SetAcquiring(true);
        link.MarkStudyDevices();
        link.CloseMonitor();
        d2xx.Unplug(d);
        return d;
    }
};
