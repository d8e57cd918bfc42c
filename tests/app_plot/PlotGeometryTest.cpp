#include <gtest/gtest.h>

#include "app/plot/PlotGeometry.h"
#include "tests/app_plot/PlotFakes.h"

namespace {

// A flow strip 400 x 200 px, margin 40, zero row 100, 0.5 px per count at gain index 4.
struct Strip
{
    Strip()
    {
        geometry.SetGainIndex(4);
        geometry.SetTimeScale(3);  // 8 samples per pixel
    }
    void Fill(uint32_t n, int value)
    {
        samples.values.assign(n, value);
        geometry.UpdateSampleCount();
    }
    FixedArea area{400, 200};
    VectorSamples samples;
    PlotGeometry geometry{area, &samples, 20, 20, 2.0, 40, 0.5};
};

struct ColumnCase
{
    const char* what;
    PlotDisplayMode mode;
    uint32_t start;  // sweep start or window start
    int sweepX;
    int timeScale;
    int x;
    uint32_t sample;
};

// Sweep mode: the current sweep left of sweep x, 50 blank columns, the previous sweep on the right.
// Window mode: the window start at the margin.
TEST(PlotGeometry, ColumnsMapToSamples)
{
    using M = PlotDisplayMode;
    const ColumnCase cases[] = {
        {"left of the picture", M::Sweep, 2872, 58, 3, -5, 0},
        {"current sweep", M::Sweep, 2872, 58, 3, 50, 2872 + 10 * 8},
        {"current sweep on the axis, before sample 0", M::Sweep, 0, 58, 3, 10, 0},
        {"first column of the gap", M::Sweep, 2872, 58, 3, 58, 0},
        {"last column of the gap", M::Sweep, 2872, 58, 3, 107, 0},
        {"previous sweep after the gap", M::Sweep, 2872, 58, 3, 390, 2872 - 10 * 8},
        {"previous sweep at the right edge", M::Sweep, 2872, 58, 3, 399, 2872 - 8},
        {"previous sweep before sample 0", M::Sweep, 2872, 58, 5, 250, 0},
        {"previous sweep just after sample 0", M::Sweep, 80, 58, 3, 391, 8},
        {"window at the margin", M::Window, 1000, 0, 3, 40, 1000},
        {"window, 32 samples per pixel", M::Window, 1000, 0, 5, 50, 1000 + 10 * 32},
        {"window, one sample per pixel", M::Window, 1000, 0, 0, 41, 1001},
        {"window, left of the margin", M::Window, 1000, 0, 3, 10, 1000},
        {"window, left of the picture", M::Window, 3, 0, 3, -100, 3},
    };
    for (const ColumnCase& c : cases) {
        Strip s;
        s.geometry.displayMode = c.mode;
        s.geometry.SetTimeScale(c.timeScale);
        s.geometry.sweepX = c.sweepX;
        (c.mode == M::Sweep ? s.geometry.sweepStart : s.geometry.windowStart) = c.start;
        EXPECT_EQ(s.geometry.XToSample(c.x), c.sample) << c.what;
        if (c.mode == M::Sweep)
            EXPECT_EQ(s.geometry.PixelToSample(c.x), c.sample) << c.what;
        else
            EXPECT_EQ(s.geometry.WindowPixelToSample(c.x), c.sample) << c.what;
    }
}

TEST(PlotGeometry, SamplesMapBackToWindowColumns)
{
    Strip s;
    s.geometry.displayMode = PlotDisplayMode::Window;
    s.geometry.windowStart = 1000;
    EXPECT_EQ(s.geometry.WindowSampleToPixel(0), 40);  // before the window: the margin
    EXPECT_EQ(s.geometry.WindowSampleToPixel(999), 40);
    EXPECT_EQ(s.geometry.WindowSampleToPixel(1000), 40);
    EXPECT_EQ(s.geometry.WindowSampleToPixel(1087), 50);
    EXPECT_EQ(s.geometry.WindowSampleToPixel(1088), 51);
    for (int x = 40; x < 400; x += 37)
        EXPECT_EQ(s.geometry.WindowSampleToPixel(s.geometry.WindowPixelToSample(x)), x);
}

// ValueAtPixel reads 0 where a column shows no sample: the gap, before the first sample, and where
// nothing is stored yet or any more.
TEST(PlotGeometry, ValueAtPixelReadsOnlyStoredSamples)
{
    Strip s;
    s.samples.offset = 100;
    s.Fill(3000, 40);
    s.samples.values[2872 - 100 - 80] = -7;
    s.geometry.sweepStart = 2872;
    s.geometry.sweepX = 58;
    EXPECT_EQ(s.geometry.ValueAtPixel(390), -7.0);
    EXPECT_EQ(s.geometry.ValueAtPixel(60), 0.0);  // gap
    EXPECT_EQ(s.geometry.ValueAtPixel(-1), 0.0);
    s.geometry.SetTimeScale(5);
    EXPECT_EQ(s.geometry.ValueAtPixel(250), 0.0);  // before sample 0
    s.geometry.SetTimeScale(3);
    s.geometry.sweepStart = 400;
    EXPECT_EQ(s.geometry.ValueAtPixel(360), 0.0);  // sample 80, dropped before the offset

    // The plot sees what the source held at its last UpdateSampleCount.
    s.geometry.displayMode = PlotDisplayMode::Window;
    s.geometry.windowStart = 3080;
    EXPECT_EQ(s.geometry.ValueAtPixel(41), 40.0);
    EXPECT_EQ(s.geometry.ValueAtPixel(43), 0.0);  // sample 3104 is not stored yet
    s.samples.values.push_back(9);
    EXPECT_EQ(s.geometry.Value(3100), 0.0);
    s.geometry.UpdateSampleCount();
    EXPECT_EQ(s.geometry.Value(3100), 9.0);
}

TEST(PlotGeometry, RowsFollowZeroOffsetScaleAndGainAndStayBounded)
{
    Strip s;
    EXPECT_EQ(s.geometry.ZeroRow(), 100);
    EXPECT_EQ(s.geometry.SampleToPixelY(40), 80);
    EXPECT_EQ(s.geometry.SampleToPixelY(-41), 120);  // truncated toward zero
    s.geometry.verticalOffset = -7;
    EXPECT_EQ(s.geometry.ZeroRow(), 93);
    s.geometry.SetSignalScale(4);  // half the pixels per count
    EXPECT_EQ(s.geometry.SampleToPixelY(40), 83);
    s.geometry.SetGainIndex(1);
    EXPECT_EQ(s.geometry.SampleToPixelY(40), 53);
    EXPECT_EQ(s.geometry.SampleToPixelY(1e300), -1000000);
    EXPECT_EQ(s.geometry.SampleToPixelY(-1e300), 1000000);
}

TEST(PlotGeometry, ScaleSettersKeepEveryStepAndDivisorUsable)
{
    FixedArea area{30, 200};
    VectorSamples none;
    PlotGeometry g{area, &none, 50, 0, 0.0, 40, 0.5};  // no tick step, no signal scale
    EXPECT_EQ(g.signalScale, 1.0);
    EXPECT_EQ(g.pixelsPerCount, 50.0);
    g.SetSignalScale(-3);
    EXPECT_EQ(g.signalScale, 1.0);
    g.SetSignalScale(8);
    EXPECT_EQ(g.pixelsPerCount, 50.0 / 8);
    g.SetGainIndex(0);
    g.SetGainIndex(-2);
    EXPECT_EQ(g.GainIndex(), 4);
    g.SetGainIndex(1);
    EXPECT_EQ(g.gainDivisor, 0.25);
    g.SetTimeScale(-1);
    EXPECT_EQ(g.samplesPerPixel, 4);
    g.SetTimeScale(40);
    EXPECT_EQ(g.samplesPerPixel, 1 << 20);
    EXPECT_EQ(g.VisibleSampleCount(), 0u);  // narrower than the margin
    area.w = 400;
    EXPECT_EQ(g.VisibleSampleCount(), 360u << 20);
    g.ResetScale();
    EXPECT_EQ(g.GainIndex(), 16);
    EXPECT_EQ(g.verticalOffset, 0);
}

TEST(PlotGeometry, AStripWithoutChannelHoldsNoSamples)
{
    FixedArea area{400, 200};
    PlotGeometry g{area, nullptr, 20, 20, 2.0, 40, 0.5};
    EXPECT_EQ(g.sampleCount, 0u);
    EXPECT_EQ(g.EndStored(), 0);
    EXPECT_EQ(g.Value(0), 0.0);
    EXPECT_EQ(g.ValueAtPixel(300), 0.0);
}

}  // namespace
