/*
 * Tests the connection-manager and acquisition threads against a simulated monitor, or against
 * devices added to a fake D2xx layer. One MonitorLink joins that device layer, a MonitorParser and
 * a RecordingView. The connection thread searches, reports readiness and reconnects, and the
 * acquisition thread feeds frames through the parser into a counting sink. The tests wait on texts
 * recorded by the view and on the frame count instead of sleeping. Setup points an environment
 * variable at the simulator's port path, and teardown stops and unplugs the simulator and clears
 * the variable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "acquisition/TThreadConnectionManager.h"
#include "acquisition/TThreadMainAcquisition.h"
#include "tests/fixtures/FakeD2xx.h"
#include "tools/sim/MonitorSimulator.h"
#include "tests/fixtures/RecordingView.h"
#include "tests/fixtures/ScratchFolder.h"
#include "tests/fixtures/WaitUntil.h"

namespace {

// Frames out of the parser, counted on the reading thread and waited for on the test's.
struct FrameCounter : MonitorParser::Sink
{
    // Runs on the reading thread. It notifies after the lock is released, so a woken waiter does
    // not block on the mutex again.
    void ProcessMonitorFrame(int id, int, int, int, int, int, int, int, int) override
    {
        {
            std::lock_guard lock(mutex);
            ++frames;
            // Adding the bool counts one for any id outside 0..35, for example -1 or 36.
            badIds += id < 0 || id > 35;
        }
        arrived.notify_all();
    }
    void SetMonitorScales(double, double) override {}
    void ShowMonitorNotice(const char*) override {}

    long Count() const
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    // A guard against a hung test, not a measurement.
    bool WaitForCount(long n) const
    {
        std::unique_lock lock(mutex);
        // Gives false once 30 seconds pass. The predicate also covers a count already reached
        // before the wait and spurious wake-ups.
        return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return frames >= n; });
    }

    // Mutable so that the const Count and WaitForCount can lock.
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    long frames = 0;
    // Tests read this without the lock, and only after the acquisition thread has been waited for.
    long badIds = 0;
};

SyntheticLungParams Lung()
{
    SyntheticLungParams p;
    p.deviceType = 4;
    return p;
}

struct AcquisitionThreads : ::testing::Test
{
    ScratchFolder dir{"vantlink"};
    std::string portPath = (dir / "monitor").string();
    MonitorSimulator monitor{Lung()};
    FakeD2xx d2xx;
    RecordingView view;
    FrameCounter sink;
    MonitorParser parser{sink};
    // Members are built in declaration order, so the sink, parser, view and d2xx exist before the
    // link takes references to them.
    MonitorLink link{d2xx, parser, view};

    void SetUp() override
    {
        ASSERT_TRUE(dir.Made());
        ASSERT_TRUE(monitor.SetLinkPath(portPath));
        // The last argument 1 replaces any value left over from an earlier test.
        setenv("VANTORIA_SERIAL_PORTS", portPath.c_str(), 1);
    }
    void TearDown() override
    {
        // The stream stops before the port goes away.
        monitor.Stop();
        monitor.Unplug();
        unsetenv("VANTORIA_SERIAL_PORTS");
    }
    // The stream rate is 1.0. Tests call this before starting the connection thread, so discovery
    // finds a live monitor.
    void PlugAndStream()
    {
        ASSERT_TRUE(monitor.Plug()) << monitor.Error();
        monitor.Start(1.0);
    }
    // The text the view records for panel 1 when the link is ready. Tests wait for it before they
    // start acquiring.
    static std::string Ready() { return RecordingView::Panel(1, MonitorLink::kReady); }
};

TEST_F(AcquisitionThreads, DiscoveryFindsTheMonitorAndOffersStart)
{
    PlugAndStream();
    TThreadConnectionManager connection(link);
    connection.Start();
    ASSERT_TRUE(view.WaitFor(Ready()));
    EXPECT_EQ(link.GetConnectionKind(), kMonitorSerial);
    EXPECT_EQ(view.Count(RecordingView::Panel(1, MonitorLink::kSearching)), 1);
    EXPECT_EQ(view.Count(RecordingView::Panel(3, "Vantrel [0]")), 1);
    EXPECT_TRUE(view.WaitFor("autostart"));
    EXPECT_EQ(view.Count("start on"), 1);

    // Woken again (once the pass has ended: a wake-up during a pass is dropped), with the link
    // open it only offers Start again.
    ASSERT_TRUE(WaitUntil([&] { return connection.Suspended(); }));
    // Resuming only works on a suspended thread, which is why the test waits for Suspended first.
    connection.Resume();
    EXPECT_TRUE(view.WaitFor(Ready(), 2));
}

TEST_F(AcquisitionThreads, SamplesFlowThroughTheParserWhileAcquiring)
{
    PlugAndStream();
    TThreadConnectionManager connection(link);
    connection.Start();
    ASSERT_TRUE(view.WaitFor(Ready()));

    TThreadMainAcquisition acquisition(link);
    acquisition.Start();
    link.SetAcquiring(true);
    ASSERT_TRUE(sink.WaitForCount(512));
    acquisition.Start(); // a second Start finds it running
    EXPECT_FALSE(link.LinkLost());
    acquisition.Terminate();
    acquisition.WaitFor();
    EXPECT_EQ(sink.badIds, 0);
    EXPECT_EQ(parser.GetDeviceType(), 4);
}

TEST_F(AcquisitionThreads, UnplugMidStreamReconnectsAndTheStreamResumes)
{
    PlugAndStream();
    TThreadConnectionManager connection(link);
    connection.Start();
    ASSERT_TRUE(view.WaitFor(Ready()));
    TThreadMainAcquisition acquisition(link);
    link.SetAcquiring(true);
    acquisition.Start();
    ASSERT_TRUE(sink.WaitForCount(256));

    monitor.Unplug();
    ASSERT_TRUE(view.WaitFor(RecordingView::Panel(1, MonitorLink::kReconnecting)));
    EXPECT_TRUE(view.WaitFor("start off"));
    EXPECT_TRUE(view.WaitFor(RecordingView::Panel(0, "")));

    ASSERT_TRUE(monitor.Plug()) << monitor.Error();
    ASSERT_TRUE(view.WaitFor(Ready(), 2));
    EXPECT_EQ(view.Count("enable start"), 1);
    // The count is taken once the link is ready again, so the wait only passes on frames from the
    // re-plugged monitor.
    const long before = sink.Count();
    EXPECT_TRUE(sink.WaitForCount(before + 256));
    EXPECT_TRUE(link.IsAcquiring());
}

TEST_F(AcquisitionThreads, StopDuringASearchEndsEveryThread)
{
    // No monitor anywhere: the discovery pass and the reconnection both keep searching.
    TThreadConnectionManager connection(link);
    TThreadMainAcquisition acquisition(link);
    connection.Start();
    ASSERT_TRUE(view.WaitFor(RecordingView::Panel(1, MonitorLink::kSearching)));
    acquisition.Start(); // waits for the search lock
    // Each thread ends on its own, also the one waiting for the lock.
    acquisition.Terminate();
    acquisition.WaitFor();
    connection.Terminate();
    connection.WaitFor();
    EXPECT_TRUE(acquisition.Finished());
    EXPECT_TRUE(connection.Finished());
    EXPECT_EQ(view.Count(Ready()), 0);
}

TEST_F(AcquisitionThreads, StopWhileTheUserIsAskedEndsTheThread)
{
    const int a = d2xx.AddDevice("28000001");
    d2xx.Stream(a, {0x55, 0x00});
    TThreadConnectionManager connection(link);
    connection.Start();
    ASSERT_TRUE(view.WaitFor(Ready()));
    link.SetAcquiring(true);
    // The current device becomes the study's one, so device b, added below with another serial,
    // counts as a different monitor.
    link.MarkStudyDevices();

    // A different monitor replaces the study's one, and nobody answers the question.
    view.HoldQuestions(true);
    d2xx.Unplug(a);
    const int b = d2xx.AddDevice("28000002");
    d2xx.Stream(b, {0x55, 0x00});
    TThreadMainAcquisition acquisition(link);
    acquisition.Start();
    ASSERT_TRUE(view.WaitFor("question"));
    acquisition.Terminate();
    acquisition.WaitFor();
    EXPECT_TRUE(acquisition.Finished());
    // When ended during the question, the thread leaves the replacement device closed.
    EXPECT_FALSE(d2xx.IsOpen(b));
}

} // namespace
