#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "acquisition/MonitorParser.h"
#include "tools/sim/TestFrameBuilder.h"

namespace {

struct CountingSink : MonitorParser::Sink
{
    std::atomic<int> frames{0};
    void ProcessMonitorFrame(int, int, int, int, int, int, int, int, int) override { ++frames; }
    void SetMonitorScales(double, double) override {}
    void ShowMonitorNotice(const char*) override {}
};

// Stop and Start reset the parser from the GUI thread while the reading thread parses.
TEST(MonitorParserThreads, ResetsFromAnotherThreadWhileParsing)
{
    CountingSink sink;
    MonitorParser parser(sink);
    // The type is known before the races begin: a reset never forgets it, but one that lands inside
    // the announcement would make a later id-1 frame announce another type.
    TestFrameBuilder announcement(4);
    announcement.AnnouncementFrame();
    for (uint8_t byte : announcement.Bytes())
        parser.ParseMonitorByte(byte, 0);
    TestFrameBuilder b(4);
    for (int i = 0; i < 2000; ++i)
        b.Frame(MonitorFrame{i % 36, i, 1, 2, 3, 4, 0, 0});

    std::atomic<bool> done{false};
    std::thread reading([&] {
        for (int round = 0; round < 20; ++round)
            for (uint8_t byte : b.Bytes())
                parser.ParseMonitorByte(byte, 0);
        done = true;
    });
    while (!done.load()) {
        parser.ResetChecksum();
        parser.ResetFrameState();
        std::this_thread::yield();
    }
    reading.join();

    // Once the resets stop, the stream parses whole again.
    const int before = sink.frames.load();
    for (uint8_t byte : b.Bytes())
        parser.ParseMonitorByte(byte, 0);
    EXPECT_EQ(sink.frames.load() - before, 2000);
    EXPECT_EQ(parser.GetDeviceType(), 4);
}

} // namespace
