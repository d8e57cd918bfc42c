#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/LoopPlotGeometry.h"

namespace {
// Flow-Volume at its start values.
LoopPlotGeometry::Settings FlowVolume() { return {0.2, 0.6, 25, 21, 100, -10, 1.0, 2.0}; }

// x is the sample number, so a loop's pixels tell which samples it spans.
void AddNumbered(LoopPlotGeometry& g, int from, int to)
{
    for (int i = from; i < to; ++i)
        g.AddPoint(i, 0);
}
}

TEST(LoopPlotGeometryTest, BreathMarkSplitsCurrentAndPreviousLoopByAge)
{
    LoopPlotGeometry g({0.0, 0.0, 1, 1, 1, 1, 1.0, 1.0});
    AddNumbered(g, 0, 300);
    g.MarkBreathStart(0, 40, true); // current onset was 300 back
    AddNumbered(g, 300, 400);
    const auto loops = g.TakeLoops(1000, 1000);
    // current: ages 140 .. 1, i.e. samples 259 .. 398; previous: ages 400 .. 141 (clamped to 399)
    ASSERT_EQ(loops.current.size(), 140u);
    EXPECT_EQ(loops.current.front().x, 259);
    EXPECT_EQ(loops.current.back().x, 398);
    ASSERT_EQ(loops.previous.size(), 259u);
    EXPECT_EQ(loops.previous.front().x, 0);
    EXPECT_EQ(loops.previous.back().x, 258);
}

TEST(LoopPlotGeometryTest, MarkSubtractsOffsetFromThePreviousBreathOnly)
{
    LoopPlotGeometry g({0.0, 0.0, 1, 1, 1, 1, 1.0, 1.0});
    for (int i = 0; i < 10; ++i)
        g.AddPoint(100, 100);
    g.MarkBreathStart(0, 4, false);  // previous onset age was 11: clamps to all 10
    g.MarkBreathStart(30, 2, false); // previous onset age is now 10
    for (const auto& p : g.TakeLoops(0, 0).previous)
        EXPECT_EQ(p.y, -70);
    g.MarkBreathStart(5, 0, true); // the last 4 x values
    const auto loops = g.TakeLoops(0, 0);
    EXPECT_EQ(loops.previous.back().x, 95);
}

TEST(LoopPlotGeometryTest, LoopsOfFiveMinutesOrMoreAreNotDrawn)
{
    LoopPlotGeometry g({0.0, 0.0, 1, 1, 1, 1, 1.0, 1.0});
    AddNumbered(g, 0, int(LoopPlotGeometry::kLongestLoop) + 1);
    EXPECT_TRUE(g.TakeLoops(10, 10).current.empty()); // current onset age 76801
    g.MarkBreathStart(0, 10, true);
    const auto loops = g.TakeLoops(10, 10);
    EXPECT_EQ(loops.current.size(), 10u);
    EXPECT_EQ(loops.previous.size(), 76790u); // 76801 - 10 is inside the limit: ages 76800 .. 11
}

TEST(LoopPlotGeometryTest, PixelPositionsFollowOriginScaleAndZoom)
{
    LoopPlotGeometry g(FlowVolume());
    g.SetZoom(5);
    // 500 - 0 volume at zero flow: 500 * 0.25 / 5 = 25 px right of the origin
    EXPECT_EQ(g.Origin(470, 178), (LoopPixel{94, 106}));
    EXPECT_EQ(g.ToPixel(500, 0, 470, 178), (LoopPixel{119, 106}));
    // negative y tick unit turns the axis: flow +100 counts is 100 * -1.05 / 5 = -21 -> y + 21
    EXPECT_EQ(g.ToPixel(0, 100, 470, 178), (LoopPixel{94, 127}));
    g.SetScale(4);
    EXPECT_EQ(g.ToPixel(0, 100, 470, 178), (LoopPixel{94, 116}));
}

TEST(LoopPlotGeometryTest, TickSpacingAndLabelSteps)
{
    struct Case
    {
        int zoom;
        LoopPlotGeometry::Ticks ticks;
    };
    const Case cases[] = {
        {1, {25, 21, 2, 2}},
        {5, {5, 4, 7, 6}},    // labels every 7th x tick: multiples of 700
        {100, {1, 1, 34, 22}}, // below one pixel counts as one
    };
    for (const auto& c : cases) {
        LoopPlotGeometry g(FlowVolume());
        g.SetZoom(c.zoom);
        const auto t = g.TickSpacing();
        EXPECT_EQ(t.xStep, c.ticks.xStep) << c.zoom;
        EXPECT_EQ(t.yStep, c.ticks.yStep) << c.zoom;
        EXPECT_EQ(t.xLabelEvery, c.ticks.xLabelEvery) << c.zoom;
        EXPECT_EQ(t.yLabelEvery, c.ticks.yLabelEvery) << c.zoom;
    }
}

TEST(LoopPlotGeometryTest, ZoomBelowOneIsIgnoredAndDimmingHalvesTheWholeValue)
{
    LoopPlotGeometry g(FlowVolume());
    g.SetZoom(0);
    EXPECT_EQ(g.GetZoom(), 1);
    g.SetZoom(-3);
    EXPECT_EQ(g.GetZoom(), 1);
    EXPECT_EQ(LoopPlotGeometry::DimmedColour(0x80FF00) & 0xFF, 0x80u);
    g.SetPenWidth(2.9);
    EXPECT_EQ(g.PenWidth(), 2);
}

TEST(LoopPlotGeometryTest, ZeroTickUnitCollapsesTheAxisInsteadOfDividingByZero)
{
    LoopPlotGeometry g({0.5, 0.5, 25, 21, 0, 10, 1.0, 1.0});
    g.SetScale(0);
    EXPECT_EQ(g.ToPixel(1000, 1000, 100, 100), (LoopPixel{50, 50}));
}

// The axes' ticks run to the picture's edges but keep off the title at the top left; a label is
// written only where its text lies whole inside the picture and clear of the title.
TEST(LoopPlotGeometryTest, LabelsLieWholeInsideThePictureAndClearOfTheTitle)
{
    LoopPlotGeometry g(FlowVolume());
    g.SetZoom(5); // ticks 5 and 4 px apart, labels every 7th and 6th tick
    constexpr int kWidth = 440, kHeight = 170, kTitleWidth = 95, kTitleHeight = 16;
    // Seven pixels a character, lines of 12.
    const LoopPlotGeometry::LabelMetrics metrics{[](long long v) { return 7 * int(std::to_string(v).size()); }, 12};
    const LoopPlotGeometry::AxisMarks marks = g.Marks(kWidth, kHeight, metrics, kTitleWidth, kTitleHeight);
    const LoopPixel o = g.Origin(kWidth, kHeight); // 88, 102
    EXPECT_EQ(marks.xTicks.size(), size_t((kWidth - 1 - o.x) / 5 + (o.x - 1) / 5));
    // Upwards the ticks at rows 14, 10, 6 and 2 would run from column 84 into the title.
    EXPECT_EQ(marks.yTicks.size(), size_t((kHeight - 1 - o.y) / 4 + (o.y - 1) / 4 - 4));
    for (int y : marks.yTicks)
        EXPECT_GE(y, kTitleHeight);
    std::vector<long long> values;
    for (const LoopPlotGeometry::AxisLabel& l : marks.labels) {
        values.push_back(l.value);
        EXPECT_GE(l.left, 0) << l.value;
        EXPECT_GE(l.top, 0) << l.value;
        EXPECT_LE(l.left + l.width, kWidth) << l.value;
        EXPECT_LE(l.top + l.height, kHeight) << l.value;
        EXPECT_FALSE(l.left < kTitleWidth && l.top < kTitleHeight) << l.value << " under the title";
    }
    const auto has = [&](long long v) { return std::find(values.begin(), values.end(), v) != values.end(); };
    // The rightmost x label, 7000 at column 438, would pass the right edge; 6300 fits.
    EXPECT_TRUE(has(6300));
    EXPECT_FALSE(has(7000));
    // Upwards (the tick unit being -10): -180 at row 30 fits, -240 at row 6 would lie under the title.
    EXPECT_TRUE(has(-180));
    EXPECT_FALSE(has(-240));
    EXPECT_TRUE(has(-700));
    EXPECT_TRUE(has(120)); // downwards
}
