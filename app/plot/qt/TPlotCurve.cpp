#include "app/plot/qt/TPlotCurve.h"

#include <QLineF>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "app/plot/PlotGeometry.h"
#include "app/plot/qt/PlotPainting.h"
#include "gui/ColorRef.h"

using namespace PlotPainting;

namespace {

// Collects one pass's curve segments, fill strokes and envelope lines so that each goes out in one
// call. Separate segments, not a polyline: Qt's antialiased polyline dims one-pixel steps.
struct CurveBatch
{
    std::vector<QLineF> segments;
    std::vector<QRect> strokes;
    std::vector<QRect> envelope;
    bool open = false;
    QPointF last;

    void Break() { open = false; }
    void Point(int x, int y)
    {
        const QPointF p = Centre(x, y);
        if (open)
            segments.emplace_back(last, p);
        last = p;
        open = true;
    }
    void Draw(QPainter& p, TColor curve, TColor env, double width) const
    {
        if (!segments.empty()) {
            p.setPen(Pen(curve, width));
            p.drawLines(segments.data(), int(segments.size()));
        }
        const QColor c = FromColorRef(curve);
        for (const QRect& r : strokes)
            p.fillRect(r, c);
        const QColor e = FromColorRef(env);
        for (const QRect& r : envelope)
            p.fillRect(r, e);
    }
};

// Sample s's row y at column x: a curve point or, in fill mode, a stroke to the base row; with the
// rows of the other samples of that pixel, [from, to), also their envelope.
void AddColumn(CurveBatch& batch, const PlotGeometry& g, int x, int y, bool fill, int base, int width, int64_t from,
               int64_t to)
{
    if (fill)
        batch.strokes.push_back(Column(x, base, y, width));
    else
        batch.Point(x, y);
    int lo = y, hi = y;
    for (int64_t i = from; i < to; ++i) {
        const int r = g.Row(i);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    if (hi - lo > 1)
        batch.envelope.push_back(Column(x, lo, hi, width));
}

}  // namespace

void TPlotCurve::BeginPass(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Pen(style.curveColour, style.penWidth));
}

void TPlotCurve::FillCurveArea(QPainter& p, int a, int b) const
{
    if (b > a)
        p.fillRect(QRect(a, 0, b - a, g.Height()), FromColorRef(kCurveAreaBackground));
}

void TPlotCurve::DrawTimeAxis(QPainter& p, int a, int b) const
{
    const int w = g.Width();
    const int z = g.ZeroRow();
    const int margin = g.leftMargin;
    const QColor colour = FromColorRef(style.axisColour);
    const int thick = std::max(1, int(style.penWidth));
    const int x0 = std::max(margin, a);
    const int x1 = std::min(w, b);
    if (x1 > x0)
        p.fillRect(QRect(x0, z - (thick - 1) / 2, x1 - x0, thick), colour);
    // One tick per second of signal; a time scale beyond 256 samples per pixel still gets a step.
    const int step = std::max(1, 256 / g.samplesPerPixel);
    int k = a > margin ? (a - margin + step - 1) / step : 0;
    for (int x = margin + k * step; x < w && x <= b; x += step, ++k) {
        const int len = k % 5 == 0 ? style.longTick : style.shortTick;
        p.fillRect(QRect(x - (thick - 1) / 2, z, thick, len), colour);
    }
}

TColor TPlotCurve::EnvelopeColour() const
{
    const TColor c = style.curveColour;
    const auto part = [c](int shift) { return TColor(int(((c >> shift) & 0xFF) * 0.75)) << shift; };
    return part(0) | part(8) | part(16);
}

// Draws samples s, s + spp, ... from column x + 1 on while columns stay below limit.
// Returns the last column reached; a column beyond the image wraps the sweep.
int TPlotCurve::DrawNewPart(QPainter& p, int x, int64_t s, int limit)
{
    const int w = g.Width();
    const int spp = g.samplesPerPixel;
    const bool fill = style.fillMode == 1;
    const int base = style.fillToZeroLine ? g.ZeroRow() : g.Height();
    const int width = int(style.penWidth);
    const int64_t end = g.EndStored();
    const bool envelope = g.DrawsEverySample();
    CurveBatch batch;
    if (g.Stored(s))
        AddColumn(batch, g, x, g.Row(s), fill, base, width, 0, 0);
    int last = x;
    while (s < end && x < limit) {
        if (x + 1 > w) {
            // In window mode too: a full window is then redrawn whole, with its breath bands.
            g.sweepStart = uint32_t(s);
            g.fullRedrawPending = true;
            break;
        }
        ++x;
        last = x;
        if (g.Stored(s))
            AddColumn(batch, g, x, g.Row(s), fill, base, width, s + 1, envelope ? std::min(s + spp, end) : 0);
        else
            batch.Break();
        s += spp;
    }
    batch.Draw(p, style.curveColour, EnvelopeColour(), style.penWidth);
    return last;
}

// The previous sweep, right to left from column x (sample s at the start) down to lowColumn.
void TPlotCurve::DrawOlderSweep(QPainter& p, int x, int64_t s, int lowColumn) const
{
    const int spp = g.samplesPerPixel;
    const bool fill = style.fillMode == 1;
    const int base = style.fillToZeroLine ? g.ZeroRow() : g.Height();
    const int width = int(style.penWidth);
    const int64_t first = g.FirstStored();
    const bool envelope = g.DrawsEverySample();
    CurveBatch batch;
    if (g.Stored(s))
        AddColumn(batch, g, x, g.Row(s), fill, base, width, 0, 0);
    while (x > lowColumn) {
        s -= spp;
        if (s < first)
            break;
        if (g.Stored(s))
            AddColumn(batch, g, x, g.Row(s), fill, base, width, envelope ? std::max(s - spp + 1, first) : 0,
                      envelope ? s : 0);
        else
            batch.Break();
        --x;
    }
    batch.Draw(p, style.curveColour, EnvelopeColour(), style.penWidth);
}

void TPlotCurve::DrawCurve(QPainter& p)
{
    const int w = g.Width();
    if (g.IsWindowMode()) {
        DrawNewPart(p, g.leftMargin + 1, g.windowStart, w + 1);
        // A window that reaches the right edge was just drawn whole: there is no redraw to come,
        // and asking for one would redraw every idle tick.
        g.fullRedrawPending = false;
        return;
    }
    g.sweepX = DrawNewPart(p, g.leftMargin + 1, g.sweepStart, w + 1);
    if (g.sweepX + PlotGeometry::kGap < w)
        DrawOlderSweep(p, w, g.sweepStart, g.sweepX + PlotGeometry::kGap);
}

void TPlotCurve::DrawCurveColumns(QPainter& p, int a, int b)
{
    const int64_t spp = g.samplesPerPixel;
    const int margin = g.leftMargin;
    // Nothing of the curve lies left of the curve area.
    const int c = std::max(a - 1, margin + 1);
    if (g.IsWindowMode()) {
        DrawNewPart(p, c, int64_t(g.windowStart) + spp * (c - margin - 1), b);
        return;
    }
    if (g.sweepX >= c)
        g.sweepX = std::max(g.sweepX, DrawNewPart(p, c, int64_t(g.sweepStart) + spp * (c - margin - 1), b));
    if (g.sweepX + PlotGeometry::kGap < b)
        DrawOlderSweep(p, b - 1, int64_t(g.sweepStart) - spp * (g.Width() - b + 1),
                       std::max(c, g.sweepX + PlotGeometry::kGap));
}
