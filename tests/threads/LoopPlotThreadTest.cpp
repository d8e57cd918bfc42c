#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "analysis/LoopPlotGeometry.h"
#include "tests/fixtures/ThreadOverlap.h"

// The processing thread adds points and marks breaths while the GUI thread takes the loops: every
// loop taken is whole: it runs through the points in the order they came.
TEST(LoopPlotThreadTest, LoopsTakenWhilePointsArriveAreConsistent)
{
    LoopPlotGeometry g({0.0, 0.0, 1, 1, 1, 1, 1.0, 1.0});
    ThreadOverlap overlap;
    std::thread writer([&] {
        overlap.WaitForReader();
        for (int breath = 0; overlap.MoreRounds(breath, 200); ++breath) {
            for (int i = 0; i < 50; ++i)
                g.AddPoint(i, 0);
            g.MarkBreathStart(0, 50, true);
            g.SetScale(breath % 3 + 1);
        }
        overlap.done = true;
    });
    overlap.readerRunning.store(true);
    while (!overlap.done.load()) {
        const auto loops = g.TakeLoops(0, 0);
        for (size_t i = 1; i < loops.current.size(); ++i)
            ASSERT_EQ(loops.current[i].x, (loops.current[i - 1].x + 1) % 50);
        ++overlap.seen;
    }
    writer.join();
    const auto loops = g.TakeLoops(0, 0);
    ASSERT_EQ(loops.current.size(), 50u);
    EXPECT_EQ(loops.current.back().x, 48);
    EXPECT_GT(overlap.seen.load(), 0);
}
