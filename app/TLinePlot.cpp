#include "app/TLinePlot.h"

#include <QPainter>
#include <algorithm>

#include "gui/TStripImage.h"
#include "app/plot/PlotCursorTexts.h"
#include "app/plot/qt/PlotPainting.h"
#include "model/TDataBuffer.h"

int TLinePlot::ImageArea::Width() const { return image->Image().width(); }
int TLinePlot::ImageArea::Height() const { return image->Image().height(); }

TLinePlot::TLinePlot(TStripImage* image_, const StudyData* eventList, StripIndex kind, const QString& title,
                     TColor curveColour, int tickSpacing, int tickStep, double signalScale, int leftMargin,
                     double zeroFraction, int timeAxisStrip, int fillToZeroLine, int shortTick, int longTick,
                     TColor axisColour, int cursorFontHeight, TColor cursorTextColour, TColor cursorLineColour,
                     const StudyData* breathList, TDataBuffer* source_)
    : image(image_), source(source_), area(image_), samples(source_),
      style{kind, title, curveColour, axisColour, shortTick, longTick, cursorFontHeight, cursorTextColour,
            cursorLineColour, timeAxisStrip, fillToZeroLine},
      geometry(area, source_ ? &samples : nullptr, tickSpacing, tickStep, signalScale, leftMargin, zeroFraction),
      review(geometry, style, curve, breathList, eventList), loadingBandPosition(leftMargin)
{
}

void TLinePlot::SetVisible(bool visible)
{
    shown = visible;
    if (!shown)
        cursorPainter.ForgetDeltaPaw();
}

void TLinePlot::SetOffset(int pixels)
{
    geometry.verticalOffset = pixels;
    DrawYAxis();
}

void TLinePlot::SetSweepStart(uint32_t sample)
{
    geometry.sweepStart = sample;
    Redraw();
}

void TLinePlot::SubtractFromLast(int value, int n)
{
    if (source && n > 0)
        source->SubtractFromLast(value, uint32_t(n));
}

QString TLinePlot::FormatSeconds(double seconds) { return QString::fromStdString(::FormatSeconds(seconds)); }

void TLinePlot::DrawYAxis() { axis.Draw(image->Image()); }

// ---- full and incremental redraw ----

void TLinePlot::Redraw()
{
    if (!shown) {
        // A hidden Paw strip must not leave the Pes strip's ratio the ΔPaw of an earlier pass.
        cursorPainter.ForgetDeltaPaw();
        image->HideImage();
        return;
    }
    const int w = geometry.Width();
    {
        QPainter p(&image->Image());
        curve.BeginPass(p);
        if (geometry.IsWindowMode())
            review.PaintBreathBands(p);
        else
            curve.FillCurveArea(p, geometry.leftMargin + 1, w);
        curve.DrawTimeAxis(p, geometry.leftMargin, w);
        curve.DrawCurve(p);
    }
    DrawYAxisOver(overlays.DrawAll(image->Image(), image->y()));
    drawnCurve.generation = image->Generation();
    NoteCurveDrawn();
    image->ShowImage();
}

void TLinePlot::RedrawColumns(QPainter& p, int a, int b)
{
    const int w = geometry.Width();
    if (a < 1)
        a = 0;
    if (b >= w)
        b = w;
    if (b <= a)
        return;
    // The curve's strokes reach into the neighbouring columns: drawn twice there they would thicken,
    // so nothing outside the columns is touched. A column drawing begins with a step that repeats
    // its first sample, and the older sweep with one that repeats its last: begun 4 columns
    // outside, these steps stay outside the columns even with a 3 px pen's antialiased edge.
    p.save();
    p.setClipRect(QRect(a, 0, b - a, geometry.Height()));
    curve.FillCurveArea(p, a, b);
    if (geometry.IsWindowMode())
        review.PaintBandsInColumns(p, a, b);
    curve.DrawTimeAxis(p, a - 1, b + 1);
    curve.DrawCurveColumns(p, a - 4, b + 5);
    p.restore();
}

std::vector<QRect> TLinePlot::DrawnCursorTextBoxes() const { return overlays.DrawnCursorTexts(image->Image()); }
std::vector<QRect> TLinePlot::DrawnEventTextBoxes() const { return overlays.DrawnEventTexts(image->Image()); }

QRect TLinePlot::TimeAxisBand() const
{
    return PlotPainting::TimeAxisBand(style, geometry.ZeroRow(), geometry.leftMargin + 1, geometry.Width());
}

void TLinePlot::DrawYAxisOver(const ColumnRanges& painted)
{
    if (painted.Crosses({0, geometry.leftMargin + 1}))
        DrawYAxis();
}

void TLinePlot::NoteCurveDrawn()
{
    drawnCurve.sampleCount = geometry.sampleCount;
    drawnCurve.sweepStart = geometry.sweepStart;
    drawnCurve.sweepX = geometry.sweepX;
    drawnCurve.progress = SweepProgress();
}

// What of the samples the sweep's picture shows: which columns hold a point (one per sample
// step), and how far the gap ahead of them reaches; with the envelope, every sample of the last
// column. Samples that change neither leave the picture as it is.
int64_t TLinePlot::SweepProgress() const
{
    const int64_t n = int64_t(geometry.sampleCount) - int64_t(geometry.sweepStart);
    const int64_t spp = geometry.samplesPerPixel;
    if (geometry.IsWindowMode() || geometry.DrawsEverySample() || n < 0)
        return geometry.sampleCount;
    return 2 * (n / spp) + (n % spp != 0 ? 1 : 0);
}

ColumnRanges TLinePlot::DrawNewSamples()
{
    ColumnRanges painted;
    if (geometry.sweepStart == drawnCurve.sweepStart && SweepProgress() == drawnCurve.progress)
        return painted;
    const int w = geometry.Width();
    const int64_t spp = geometry.samplesPerPixel;
    const int64_t drawnColumns = (int64_t(geometry.sampleCount) - int64_t(geometry.sweepStart) + spp - 1) / spp;
    const int x1 = geometry.sweepX;
    const int64_t x2 = (int64_t(geometry.sampleCount) - int64_t(geometry.sweepStart)) / spp + geometry.leftMargin + kGap;
    const int b = int(std::clamp<int64_t>(x2, -1, w));
    // The new samples from the last drawn column x1 on, and the gap wiped ahead of them up to b.
    // The strokes of a 3 px pen reach 2 columns beyond their points: the columns from x1 - 2 change.
    // Of the gap, only its front moved on since the last drawing of this sweep (it stood 48 or 49
    // columns after x1): the columns behind it are black already and stay as they are.
    const int64_t newLast = geometry.leftMargin + 1 + drawnColumns;
    const int from = std::max(x1 - 2, 0);
    const bool sameSweep = geometry.sweepStart == drawnCurve.sweepStart && x1 == drawnCurve.sweepX &&
                           geometry.sampleCount > drawnCurve.sampleCount && !geometry.IsWindowMode();
    if (sameSweep && newLast + 3 < x1 + kGap - 6 && newLast < w) {
        painted.Add({from, int(newLast) + 3});
        painted.Add({x1 + kGap - 6, b});
    } else {
        painted.Add({from, b});
    }
    {
        QPainter p(&image->Image());
        curve.BeginPass(p);
        for (const ColumnSpan& s : painted.Spans())
            RedrawColumns(p, s.from, std::min(s.to, b));
    }
    NoteCurveDrawn();
    return painted;
}

// A tick that changes nothing paints nothing: the new samples and the gap ahead of them are drawn
// when samples came, and the cursors and texts only where they changed or the new columns crossed
// them, each drawn once onto columns painted afresh.
void TLinePlot::UpdatePlot()
{
    if (!shown) {
        cursorPainter.ForgetDeltaPaw();
        return;
    }
    if (geometry.fullRedrawPending || image->Generation() != drawnCurve.generation) {
        geometry.fullRedrawPending = false;
        Redraw();
        DrawYAxis();
        return;
    }
    const ColumnRanges painted = DrawNewSamples();
    QRegion changed;
    for (const ColumnSpan& s : painted.Spans())
        changed += QRect(s.from, 0, s.to - s.from, geometry.Height());
    if (geometry.fullRedrawPending) {
        // The sweep wrapped: the next update draws the new one whole, cursors and all.
        image->ShowImage(changed);
        return;
    }
    // The cursors read the samples under them once the sweep has moved on.
    ColumnRanges restore = painted;
    overlays.Plan(restore, image->Image(), image->y());
    if (restore.IsEmpty())
        return;
    {
        const uint32_t sweepStart = geometry.sweepStart;
        QPainter p(&image->Image());
        curve.BeginPass(p);
        for (const ColumnSpan& s : restore.Spans())
            for (const ColumnSpan& part : painted.Outside(s))
                RedrawColumns(p, part.from, part.to);
        // Columns painted afresh under the texts are no new sweep, nor a window to draw whole.
        geometry.sweepStart = sweepStart;
        geometry.fullRedrawPending = false;
    }
    const ColumnRanges drawn = overlays.DrawPlanned(image->Image());
    // An update that paints ends with the axis, which covers what reached into its area.
    DrawYAxis();
    for (const ColumnSpan& s : restore.Spans())
        changed += QRect(s.from, 0, s.to - s.from, geometry.Height());
    const ColumnSpan axisArea{0, geometry.leftMargin + 1};
    if (restore.Crosses(axisArea) || drawn.Crosses(axisArea))
        changed += QRect(0, 0, axisArea.to, geometry.Height());
    image->ShowImage(changed);
}

// ---- loading animation ----

void TLinePlot::DrawLoadingBand()
{
    // The band covers the curve and the cursors: the first update afterwards draws the strip whole.
    drawnCurve.generation = ~0u;
    DrawYAxis();
    image->ShowImage();
    const int w = geometry.Width();
    const int h = geometry.Height();
    const int margin = geometry.leftMargin;
    QPainter p(&image->Image());
    curve.BeginPass(p);
    p.fillRect(QRect(QPoint(margin - 20, 0), QPoint(w - 1, h - 1)), Qt::black);
    const int pos = loadingBandPosition;
    const int r = h / 2 - 2;
    for (int x = std::max(pos - 240, margin - 10); x < pos; ++x) {
        const int c = int((x - (pos - 240)) / 240.0 * 80);
        p.fillRect(QRect(x, r, 1, 5), QColor(c, c, c));
    }
    loadingBandPosition = pos + 5;
    if (w < pos - 235)
        loadingBandPosition = margin - 120;
}
