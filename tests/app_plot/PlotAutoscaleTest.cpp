#include <gtest/gtest.h>

#include <cmath>

#include "app/plot/PlotAutoscale.h"
#include "app/plot/PlotGeometry.h"
#include "tests/app_plot/PlotFakes.h"

namespace {

constexpr int kHeight = 200;

// A 400 x 200 px strip, 8 samples per pixel: 2880 samples visible.
struct Strip
{
    explicit Strip(PlotDisplayMode mode)
    {
        geometry.displayMode = mode;
        geometry.SetTimeScale(3);
        geometry.SetGainIndex(4);
    }
    template <class F>
    void Fill(uint32_t n, F value)
    {
        samples.values.clear();
        for (uint32_t s = 0; s < n; ++s)
            samples.values.push_back(value(s));
        geometry.UpdateSampleCount();
    }
    int RowOf(uint32_t s) const { return geometry.Row(s); }

    FixedArea area{400, kHeight};
    VectorSamples samples;
    PlotGeometry geometry{area, &samples, 20, 20, 2.0, 40, 0.5};
    PlotAutoscale autoscale{geometry};
};

struct SineCase
{
    const char* what;
    PlotDisplayMode mode;
    int amplitude;
    int mean;
    int startGain;
    int startOffset;
};

// The highest and lowest shown samples end inside the strip, spread over at least half of it.
TEST(PlotAutoscale, FitsAKnownSineIntoTheStrip)
{
    using M = PlotDisplayMode;
    const SineCase cases[] = {
        {"sweep, large and high", M::Sweep, 3000, 1000, 4, 0},
        {"sweep, small from a high gain", M::Sweep, 140, 0, 60, 0},
        {"sweep, below zero, offset moved up", M::Sweep, 470, -200, 4, 0},
        {"window, large", M::Window, 3000, 1000, 4, 0},
        {"window, from the smallest gain and a low offset", M::Window, 2930, -500, 1, 40},
    };
    for (const SineCase& c : cases) {
        Strip s(c.mode);
        s.Fill(6000, [&](uint32_t i) { return int(c.amplitude * std::sin(i / 100.0)) + c.mean; });
        s.geometry.SetGainIndex(c.startGain);
        s.geometry.verticalOffset = c.startOffset;
        s.geometry.sweepStart = 5000;
        s.geometry.windowStart = 2000;
        s.autoscale.AutoScale();
        const int top = s.RowOf(s.autoscale.TopSample());
        const int bottom = s.RowOf(s.autoscale.BottomSample());
        EXPECT_GE(s.geometry.GainIndex(), 1) << c.what;
        EXPECT_LT(s.geometry.GainIndex(), PlotAutoscale::kGainLimit) << c.what;
        EXPECT_GE(top, PlotAutoscale::kEdgeClearance - 1) << c.what;
        EXPECT_LE(bottom, kHeight - PlotAutoscale::kEdgeClearance) << c.what;
        EXPECT_GT(bottom - top, kHeight / 2) << c.what;
        EXPECT_LE(std::abs(s.geometry.verticalOffset), PlotAutoscale::kOffsetLimit) << c.what;
        // The extremes are among the shown samples: the window, or in sweep mode the samples from
        // 2 x sweep start - 2 x 2880 (the previous sweep's part) up to the newest one.
        const uint32_t from = c.mode == M::Window ? 2000 : 4240;
        const uint32_t to = c.mode == M::Window ? 2000 + 2880 : 6000;
        for (uint32_t k : {s.autoscale.TopSample(), s.autoscale.BottomSample()}) {
            EXPECT_GE(k, from) << c.what;
            EXPECT_LT(k, to) << c.what;
        }
    }
}

// Every sample the strip draws ends inside it, the extremes a few rows clear of its edges: a
// plateau at the highest value, a single sample's spike that the envelope of a coarse time scale
// draws, and curves that start above or below the strip.
TEST(PlotAutoscale, EverySampleDrawnEndsClearOfTheEdges)
{
    using M = PlotDisplayMode;
    struct Case
    {
        const char* what;
        M mode;
        int timeScale;
        int startGain;
        int startOffset;
        int (*value)(uint32_t);
    };
    const Case cases[] = {
        {"plateau, sweep", M::Sweep, 3, 4, 0, [](uint32_t i) { return i % 600 < 200 ? 120 : 40; }},
        {"plateau, window", M::Window, 3, 4, 0, [](uint32_t i) { return i % 600 < 200 ? 120 : 40; }},
        {"plateau far above, window", M::Window, 3, 30, -150, [](uint32_t i) { return i % 700 < 300 ? 2400 : 0; }},
        {"trough below, window", M::Window, 3, 2, 90, [](uint32_t i) { return i % 500 < 100 ? -900 : 300; }},
        {"one sample's spike under the envelope, window", M::Window, 5, 4, 0,
         [](uint32_t i) { return i == 3001 ? 900 : i == 4003 ? -700 : int(i % 64); }},
        {"one sample's spike under the envelope, sweep", M::Sweep, 5, 4, 0,
         [](uint32_t i) { return i == 5001 ? 900 : i == 5403 ? -700 : int(i % 64); }},
    };
    for (const Case& c : cases) {
        Strip s(c.mode);
        s.geometry.SetTimeScale(c.timeScale);
        s.Fill(6000, c.value);
        s.geometry.SetGainIndex(c.startGain);
        s.geometry.verticalOffset = c.startOffset;
        s.geometry.sweepStart = 5000;
        s.geometry.windowStart = 2000;
        s.autoscale.AutoScale();
        const int64_t visible = s.geometry.VisibleSampleCount();
        const int64_t from = c.mode == M::Window ? 2000 : std::max<int64_t>(0, 2 * 5000 - 2 * visible);
        const int64_t to = std::min<int64_t>(6000, c.mode == M::Window ? 2000 + visible : 6000);
        int top = kHeight, bottom = -1;
        for (int64_t k = from; k < to; ++k) {
            top = std::min(top, s.RowOf(uint32_t(k)));
            bottom = std::max(bottom, s.RowOf(uint32_t(k)));
        }
        EXPECT_GE(top, PlotAutoscale::kEdgeClearance - 1) << c.what;
        EXPECT_LE(bottom, kHeight - PlotAutoscale::kEdgeClearance) << c.what;
        EXPECT_GT(bottom - top, kHeight / 2) << c.what;
    }
}

TEST(PlotAutoscale, EqualSamplesEndAtTheSmallestDivisorAndKeepTheOffset)
{
    for (PlotDisplayMode mode : {PlotDisplayMode::Sweep, PlotDisplayMode::Window}) {
        Strip s(mode);
        s.Fill(500, [](uint32_t) { return 0; });
        s.autoscale.AutoScale();
        EXPECT_EQ(s.geometry.GainIndex(), 1);
        EXPECT_EQ(s.geometry.verticalOffset, 0);
    }
}

// A strip that shows no sample (nothing recorded yet, a window past the study's end) keeps its scale.
TEST(PlotAutoscale, NothingShownKeepsTheScale)
{
    for (PlotDisplayMode mode : {PlotDisplayMode::Sweep, PlotDisplayMode::Window}) {
        Strip s(mode);
        s.geometry.SetGainIndex(9);
        s.geometry.verticalOffset = -3;
        s.autoscale.AutoScale();
        s.Fill(500, [](uint32_t i) { return int(i); });
        s.geometry.windowStart = 600;
        if (mode == PlotDisplayMode::Window)
            s.autoscale.AutoScale();
        EXPECT_EQ(s.geometry.GainIndex(), 9);
        EXPECT_EQ(s.geometry.verticalOffset, -3);
    }
}

// Whatever the samples, the search ends with a usable divisor and the offset within its limit.
TEST(PlotAutoscale, SearchesStayWithinTheirLimits)
{
    struct Case
    {
        const char* what;
        int high;
        int low;
        int height;
    };
    const Case cases[] = {
        {"span beyond any gain", 32767, -32768, 200},
        {"picture one pixel high", 100, -100, 1},
        {"both samples far above", 30000, 29990, 200},
        {"both samples far below", -30000, -30010, 200},
    };
    for (const Case& c : cases) {
        Strip s(PlotDisplayMode::Sweep);
        s.area.h = c.height;
        s.Fill(2, [&](uint32_t i) { return i == 0 ? c.high : c.low; });
        const double d = s.autoscale.FindGainDivisor(0, 1, c.height, PlotAutoscale::kGainLimit);
        EXPECT_GE(d, 0.25) << c.what;
        EXPECT_LT(d * 4, PlotAutoscale::kGainLimit) << c.what;
        s.autoscale.FitOffset(0, 1, d, PlotAutoscale::kOffsetLimit);
        EXPECT_LE(std::abs(s.geometry.verticalOffset), PlotAutoscale::kOffsetLimit) << c.what;
        s.autoscale.AutoScale();
        EXPECT_GE(s.geometry.GainIndex(), 1) << c.what;
    }
    // Nothing stored: the pass finds nothing and still ends.
    Strip empty(PlotDisplayMode::Sweep);
    empty.autoscale.AutoScale();
    EXPECT_GE(empty.geometry.GainIndex(), 1);
}

TEST(PlotAutoscale, PixelSpanAndAFittingOffset)
{
    Strip s(PlotDisplayMode::Sweep);
    s.Fill(2, [](uint32_t i) { return i == 0 ? 100 : -60; });
    EXPECT_DOUBLE_EQ(s.autoscale.PixelSpan(0, 1, 1.0), 80.0);  // 160 counts at 0.5 px
    EXPECT_DOUBLE_EQ(s.autoscale.PixelSpan(1, 0, 0.5), 160.0);
    s.geometry.verticalOffset = 12;
    s.autoscale.FitOffset(0, 1, 1.0, PlotAutoscale::kOffsetLimit);
    EXPECT_EQ(s.geometry.verticalOffset, 12);  // already inside: unchanged
}

}  // namespace
