#include "analysis/TrendsAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Breaths may be fed on the thread that finishes them while the GUI thread takes what the charts
// show. Every frame must be whole: minute m holds VT m + 1 and RR 15 in every series alike, and
// a minute not yet finished is empty. Run under ThreadSanitizer in CI.
TEST(TrendsAnalysisThreads, ChartsTakeWholeFramesWhileBreathsArrive)
{
    TrendsAnalysis trends;
    std::atomic<bool> done{false};
    constexpr uint32_t kMinutes = 3000;
    std::thread processing([&] {
        for (uint32_t m = 0; m < kMinutes; ++m)
            for (uint32_t b = 0; b < 4; ++b)
                trends.AddBreath(TrendsAnalysis::BreathValues{m * 15360 + b * 3840, 15, 30, float(m + 1), 5, 20, 33});
        done = true;
    });
    int frames = 0;
    while (!done.load() || frames == 0) {
        trends.TakePending();
        const TrendsAnalysis::Frame f = trends.Shown();
        for (int i = 0; i < TrendsAnalysis::kShownMinutes; ++i) {
            const double vt = f.values[TrendsAnalysis::kVT][size_t(i)];
            const double rr = f.values[TrendsAnalysis::kRR][size_t(i)];
            if (vt == 0) {
                ASSERT_EQ(rr, 0) << i;
                continue;
            }
            ASSERT_EQ(vt, double(f.firstMinute + uint64_t(i) + 1)) << i;
            ASSERT_EQ(rr, 15) << i;
        }
        ++frames;
    }
    processing.join();
    EXPECT_EQ(trends.CurrentMinute(), kMinutes - 1);
    EXPECT_GT(frames, 0);
}

} // namespace
