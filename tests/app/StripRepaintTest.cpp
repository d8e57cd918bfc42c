#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/TLinePlot.h"
#include "gui/TStripImage.h"
#include "model/TDataBuffer.h"
#include "tests/app/QtTestApplication.h"

// What the draw ticks paint of a strip: a tick that changes nothing paints nothing, cursor texts
// look the same after any number of ticks, and the updates of a live sweep draw what a full redraw
// of the same samples draws.

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 200;
constexpr QRgb kSentinel = 0xFFFF00FF;

// A click at column x, forwarded as the main window forwards it to every strip.
void Click(TLinePlot& plot, int x)
{
    plot.CursorMouseDown(x, false);
    plot.CursorMouseMove(x, false);
    plot.CursorMouseUp();
}

// A flow strip 400 x 200 px, margin 40, 8 samples per pixel, carrying the time texts, with every
// cursor text on: names and units, differences and the time between the cursors.
struct Strip
{
    explicit Strip(TDataBuffer& buffer)
    {
        image = new TStripImage(&parent);
        image->SetImageSize(kWidth, kHeight);
        plot = std::make_unique<TLinePlot>(image, nullptr, kFlow, QStringLiteral("Flow"), 0x00FF00, 20, 20, 2.0, 40,
                                           0.5, 1, 1, 5, 10, 0x666666, 16, 0xFFFFFF, 0xFFFFFF, nullptr, &buffer);
        plot->SetTimeScale(3);
        plot->SetGainIndex(4);
        plot->SetViewOptions(&view);
    }
    const QImage& Picture() const { return image->Image(); }

    QWidget parent;  // never shown: the strip stays off screen
    TStripImage* image;
    TPlotViewOptions view{true, true, false, 0, 0.0};
    std::unique_ptr<TLinePlot> plot;
};

// A breathing-like curve with steep flanks, whose antialiased edges show any stroke drawn twice.
int Wave(int i) { return int(std::lround(60 * std::sin(i / 9.0) + 25 * std::sin(i / 2.3))); }

struct IdleCase
{
    const char* name;
    PlotDisplayMode mode;
    int samples;
    int cursorA, cursorB;
};

// The strip of the case, its samples taken in.
class IdleStrip : public ::testing::TestWithParam<IdleCase>
{
protected:
    IdleStrip()
    {
        for (int i = 0; i < GetParam().samples; ++i)
            buffer.Add(Wave(i));
        strip.plot->SetDisplayMode(GetParam().mode);
        strip.plot->UpdateSampleCount();
    }

    QApplication* app = QtTestApplication();
    TDataBuffer buffer;
    Strip strip{buffer};
    TLinePlot& plot = *strip.plot;
};

// Live: the sweep has reached column 190 and the cursors stand behind it. Review: a study shorter
// than the window with the cursors right of its end, and one that fills the window.
INSTANTIATE_TEST_SUITE_P(Modes, IdleStrip,
                         ::testing::Values(IdleCase{"live", PlotDisplayMode::Sweep, 1200, 80, 130},
                                           IdleCase{"reviewShortStudy", PlotDisplayMode::Window, 1200, 260, 320},
                                           IdleCase{"reviewFullWindow", PlotDisplayMode::Window, 6000, 120, 220}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(IdleStrip, CursorTextsLookTheSameAfterAnyNumberOfTicks)
{
    const IdleCase& c = GetParam();
    plot.UpdatePlot();  // the first update draws the strip whole
    Click(plot, c.cursorA);
    Click(plot, c.cursorB);
    plot.UpdatePlot();
    ASSERT_FALSE(plot.DrawnCursorTexts(1).delta.isEmpty());
    const QImage afterOne = strip.Picture().copy();
    for (int tick = 2; tick <= 50; ++tick)
        plot.UpdatePlot();
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            changed += strip.Picture().pixel(x, y) != afterOne.pixel(x, y);
    EXPECT_EQ(changed, 0);
    // And they look as a full redraw draws them once.
    strip.image->ClearPicture();
    plot.Redraw();
    plot.DrawYAxis();
    EXPECT_TRUE(strip.Picture() == afterOne);
}

TEST_P(IdleStrip, ATickThatChangesNothingPaintsNothing)
{
    const IdleCase& c = GetParam();
    Click(plot, c.cursorA);
    plot.UpdatePlot();
    plot.UpdatePlot();
    // Marks the picture where each kind of drawing lies: curve area, the sweep's gap, cursor texts.
    QImage& picture = strip.image->Image();
    const int marks[] = {45, 150, 200, 230, c.cursorA + 10, 390};
    for (int x : marks)
        picture.setPixel(x, 5, kSentinel);
    for (int tick = 0; tick < 20; ++tick)
        plot.UpdatePlot();
    for (int x : marks)
        EXPECT_EQ(picture.pixel(x, 5), kSentinel) << "column " << x;
}

struct SweepCase
{
    const char* name;
    double penWidth;
    int fillMode;
    int timeScale;  // 3: 8 samples per pixel, 5: 32 (the envelope)
    // Colour levels a pixel may differ by. Qt strokes a 3 px pen a shade differently (up to 5 levels
    // on faint edge pixels) when it strokes a shorter run of segments; a stroke drawn twice over
    // itself raises its edge pixels by far more.
    int tolerance;
};

int Difference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

class LiveSweep : public ::testing::TestWithParam<SweepCase>
{
protected:
    QApplication* app = QtTestApplication();
};

INSTANTIATE_TEST_SUITE_P(LineStyles, LiveSweep,
                         ::testing::Values(SweepCase{"thin", 1.0, 0, 3, 0}, SweepCase{"thick", 3.0, 0, 3, 8},
                                           SweepCase{"filled", 1.0, 1, 3, 0}, SweepCase{"envelope", 1.0, 0, 5, 0},
                                           SweepCase{"thickEnvelope", 3.0, 0, 5, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// Samples come in bunches of 1 to 13 while the sweep runs under both cursors' texts and wraps.
// After the updates the picture must be what a full redraw of those samples gives, but for the
// few columns at the gap's front, where a full redraw starts the older sweep a column or two
// later than the update has wiped it.
TEST_P(LiveSweep, UpdatesDrawWhatAFullRedrawDraws)
{
    const SweepCase& c = GetParam();
    TDataBuffer buffer;
    Strip live(buffer);
    Strip full(buffer);
    for (Strip* s : {&live, &full}) {
        s->plot->SetTimeScale(c.timeScale);
        s->plot->SetPenWidth(c.penWidth);
        s->plot->SetFillMode(c.fillMode);
    }
    const int spp = live.plot->GetSamplesPerPixel();
    // The first sweep runs until the cursors can be placed on it.
    for (int i = 0; i < 230 * spp; ++i)
        buffer.Add(Wave(i));
    live.plot->UpdateSampleCount();
    live.plot->UpdatePlot();
    for (Strip* s : {&live, &full}) {
        Click(*s->plot, 120);
        Click(*s->plot, 200);
    }
    int compared = 0;
    int next = int(buffer.GetCount());
    for (int step = 0; step < 900; ++step) {
        for (int k = 0; k < 1 + step % 13; ++k)
            buffer.Add(Wave(next++));
        live.plot->UpdateSampleCount();
        live.plot->UpdatePlot();
        // Every third update is checked; the sweep just wrapped, the next one starts the new sweep.
        if (step % 3 != 0 || live.plot->IsFullRedrawPending())
            continue;
        full.plot->UpdateSampleCount();
        full.plot->SetSweepStart(live.plot->GetSweepStart());
        full.plot->DrawYAxis();
        ASSERT_EQ(full.plot->GetSweepX(), live.plot->GetSweepX());
        const int gapFront = live.plot->GetSweepX() + TLinePlot::kGap;
        for (int y = 0; y < kHeight; ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(live.Picture().constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(full.Picture().constScanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                if ((x < gapFront - 4 || x > gapFront + 4) && a[x] != b[x]) {
                    ASSERT_LE(Difference(a[x], b[x]), c.tolerance)
                        << "step " << step << " column " << x << " row " << y << " sweep x " << live.plot->GetSweepX();
                }
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 290);
    EXPECT_GT(live.plot->GetSweepStart(), 0u);  // it wrapped at least once
}

}  // namespace
