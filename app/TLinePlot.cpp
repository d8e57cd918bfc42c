#include "app/TLinePlot.h"

#include <QPainter>
#include <algorithm>

#include "gui/TStripImage.h"
#include "app/plot/PlotCursorTexts.h"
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

bool TLinePlot::CursorMouseMove(int x, bool ctrlHeld)
{
    const bool hoverChanged = cursors.MouseMove(x, ctrlHeld);
    cursorPainter.NoteDragged();
    return hoverChanged;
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

void TLinePlot::DrawEventLabels() { review.DrawEventLabels(image->Image(), image->y()); }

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
    DrawCursorsAndDelta();
    if (geometry.IsWindowMode())
        DrawEventLabels();
    image->ShowImage();
}

void TLinePlot::RedrawColumns(QPainter& p, int a, int b)
{
    if (!shown) {
        image->HideImage();
        return;
    }
    const int w = geometry.Width();
    if (a < 1)
        a = 0;
    if (b >= w)
        b = w;
    curve.FillCurveArea(p, a, b);
    if (geometry.IsWindowMode())
        review.PaintBandsInColumns(p, a, b);
    curve.DrawTimeAxis(p, a - 1, b + 1);
    curve.DrawCurveColumns(p, a - 1, b + 2);
    image->ShowImage();
}

void TLinePlot::EraseMovedCursor(QPainter& p, int which)
{
    int a = 0;
    int b = 0;
    if (cursorPainter.TakeEraseColumns(which, a, b))
        RedrawColumns(p, a, b);
}

void TLinePlot::UpdatePlot()
{
    if (!shown) {
        cursorPainter.ForgetDeltaPaw();
        return;
    }
    if (geometry.fullRedrawPending) {
        geometry.fullRedrawPending = false;
        Redraw();
    } else {
        const int x1 = geometry.sweepX;
        const int64_t x2 = (int64_t(geometry.sampleCount) - int64_t(geometry.sweepStart)) / geometry.samplesPerPixel +
                           geometry.leftMargin + kGap;
        {
            QPainter p(&image->Image());
            curve.BeginPass(p);
            RedrawColumns(p, x1, int(std::clamp<int64_t>(x2, -1, geometry.Width())));
            EraseMovedCursor(p, 0);
            EraseMovedCursor(p, 1);
        }
        DrawCursorsAndDelta();
        if (geometry.IsWindowMode())
            DrawEventLabels();
    }
    if (cursorPainter.CursorBUnmoved())
        DrawYAxis();
}

// ---- cursors ----

namespace {

// Cursor texts of a cursor left of this column may reach into the axis area.
constexpr int kAxisReach = 140;

}  // namespace

bool TLinePlot::DrawCursor(TPlotCursor& cursor)
{
    const bool low = cursorPainter.Draw(cursor, image->Image());
    if (cursor.x < kAxisReach)
        DrawYAxis();
    return low;
}

void TLinePlot::DrawCursorDelta() { cursorPainter.DrawTimeDelta(image->Image()); }

// The full redraw and the incremental update alike: the time between the cursors keeps clear of
// the texts of whichever cursor went to the lower row.
void TLinePlot::DrawCursorsAndDelta()
{
    const bool lowA = cursorPainter.Draw(cursors.A(), image->Image());
    const bool lowB = cursorPainter.Draw(cursors.B(), image->Image());
    // The axis is drawn whole over its area: once covers what either cursor put there.
    if (cursors.A().x < kAxisReach || cursors.B().x < kAxisReach)
        DrawYAxis();
    cursorPainter.SetLabelsLow(lowA || lowB);
    DrawCursorDelta();
}

// ---- loading animation ----

void TLinePlot::DrawLoadingBand()
{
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
