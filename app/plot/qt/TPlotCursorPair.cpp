#include "app/plot/qt/TPlotCursorPair.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/plot/PlotCursorTexts.h"
#include "app/plot/PlotGeometry.h"
#include "app/plot/qt/PlotPainting.h"
#include "gui/ColorRef.h"
#include "platform/FormatValue.h"

using namespace PlotPainting;

namespace {

constexpr TColor kHighlightColour = 0x8C0032;

QString ValueText(double v, int decimals) { return QString::fromStdString(FormatValue(v, decimals)); }

}  // namespace

// ---- mouse and keys ----

void TPlotCursorPair::MouseDown(int x, bool ctrlHeld)
{
    if (ctrlHeld) {
        if (a.x >= 0 && (b.x < 0 || std::abs(x - b.x) >= std::abs(x - a.x)))
            a.highlighted = !a.highlighted;
        else
            b.highlighted = !b.highlighted;
        return;
    }
    a.highlighted = false;
    b.highlighted = false;
    TPlotCursor* chosen;
    if (a.x <= 0)
        chosen = &a;
    else if (b.x <= 0)
        chosen = &b;
    else if (x < g.leftMargin)
        return;
    else
        chosen = std::abs(x - a.x) < std::abs(x - b.x) ? &a : &b;
    active = chosen;
    chosen->dragging = 1;
    chosen->sampleIndex = int(g.XToSample(x));
    chosen->sampleIndexValid = true;
}

void TPlotCursorPair::MouseMove(int x, bool ctrlHeld)
{
    lastMouseX = x;
    hoverA = ctrlHeld && a.x >= g.leftMargin && std::abs(x - a.x) < 5;
    hoverB = ctrlHeld && b.x >= g.leftMargin && std::abs(x - b.x) < 5;
    if (active->dragging) {
        active->x = x;
        currentX[active == &b ? 1 : 0] = x;
        if (g.IsWindowMode()) {
            active->sampleIndex = int(g.WindowPixelToSample(x));
            active->sampleIndexValid = true;
        }
    }
}

void TPlotCursorPair::MouseUp()
{
    active->dragging = 0;
    if (active->x < g.leftMargin) {
        active->x = -1;
        if (g.IsWindowMode()) {
            active->sampleIndex = -1;
            active->sampleIndexValid = false;
        }
    } else {
        active->sampleIndex = int(g.XToSample(active->x));
        active->sampleIndexValid = true;
    }
}

void TPlotCursorPair::Clear(TPlotCursor& cursor)
{
    cursor.x = -1;
    if (g.IsWindowMode()) {
        cursor.sampleIndex = -1;
        cursor.sampleIndexValid = false;
    }
}

void TPlotCursorPair::ClearBoth()
{
    Clear(a);
    Clear(b);
}

void TPlotCursorPair::MoveBySamples(int delta, bool rightmost)
{
    const bool placedA = a.x >= g.leftMargin + 1;
    const bool placedB = b.x >= g.leftMargin + 1;
    TPlotCursor* c;
    if (placedA && placedB) {
        if (rightmost)
            c = a.x > b.x ? &a : &b;
        else
            c = a.x < b.x ? &a : &b;
    } else if (placedA) {
        c = &a;
    } else if (placedB) {
        c = &b;
    } else {
        return;
    }
    int64_t current = c->sampleIndexValid && c->sampleIndex >= 0 ? c->sampleIndex : int64_t(g.WindowPixelToSample(c->x));
    const int64_t index = std::clamp<int64_t>(std::max<int64_t>(current, 0) + delta, 0, INT32_MAX);
    c->x = g.WindowSampleToPixel(uint32_t(index));
    c->sampleIndex = int(index);
    c->sampleIndexValid = true;
}

bool TPlotCursorPair::IsNearOther(const TPlotCursor& c) const
{
    if (a.x < 0 || b.x < 0)
        return false;
    if (&c == &a)
        return a.x >= b.x && a.x - b.x < 50;
    return b.x > a.x && b.x - a.x < 50;
}

uint32_t TPlotCursorPair::SampleOf(const TPlotCursor& c) const
{
    if (g.IsWindowMode() && c.sampleIndexValid && c.sampleIndex >= 0)
        return uint32_t(c.sampleIndex);
    return g.XToSample(c.x);
}

// ---- drawing ----

bool TPlotCursorPair::Draw(TPlotCursor& c, QImage& image)
{
    const int which = &c == &b ? 1 : 0;
    if (g.IsWindowMode() && c.sampleIndexValid && c.sampleIndex >= 0)
        c.x = g.WindowSampleToPixel(uint32_t(c.sampleIndex));
    if (c.x < g.leftMargin + 1)
        return false;
    const int h = g.Height();
    const QString& title = style.title;
    Texts& t = texts[which];
    QPainter p(&image);
    p.setFont(ArialFont(style.cursorFontHeight));

    const bool highlighted = c.highlighted || (which == 0 ? hoverA : hoverB);
    p.setPen(Pen(highlighted ? kHighlightColour : style.cursorLineColour,
                 highlighted ? std::trunc(style.penWidth * 4) : style.penWidth));
    p.drawLine(c.x, -1, c.x, h);
    p.setPen(FromColorRef(style.cursorTextColour));

    const bool low = IsNearOther(c);
    labelsLow = low;
    const int row = low ? 14 : 0;

    const CursorUnit u = CursorUnitOf(style.kind, view->co2Unit);
    const QString unit = QString::fromLatin1(u.text);
    const uint32_t k = SampleOf(c);
    const QString value = ValueText(g.Value(k) / g.signalScale, u.decimals);
    const auto measure = [&] {
        t.valueWidth = TextWidth(p, value);
        t.titleWidth = TextWidth(p, title);
        t.unitWidth = TextWidth(p, unit);
    };
    measure();

    const bool leftHand = (a.x >= c.x && b.x >= c.x) || a.x < 1 || b.x < 1;
    if (view->units && leftHand) {
        p.setFont(ArialFont(style.cursorFontHeight - 2));
        measure();
        TextOut(p, c.x - (t.titleWidth + 5), row, title);
        TextOut(p, c.x - (t.unitWidth + 5), row + 14, unit);
        if (style.timeAxisStrip) {
            const QString timeUnit = style.timeFormatHms ? QStringLiteral("h:m:s") : QStringLiteral("s");
            const QString time = QStringLiteral("Time");
            TextOut(p, c.x - TextWidth(p, timeUnit) - 5, h + row - 17, timeUnit);
            TextOut(p, c.x - (TextWidth(p, time) + 5), h + row - 28, time);
        }
        p.setFont(ArialFont(style.cursorFontHeight));
        measure();
    }

    TextOut(p, c.x + 5, row, value);

    t.rightHand = c.x >= 0 && a.x >= 0 && b.x >= 0 && c.x >= a.x && c.x >= b.x;
    if (t.rightHand)
        DrawDeltas(p, c, t, row, low, u.decimals);

    const QString time = QString::fromStdString(CursorTimeText(k / 256.0, style.timeFormatHms));
    t.timeWidth = TextWidth(p, time);
    if (style.timeAxisStrip)
        TextOut(p, c.x + 5, h + row - 31, time);
    return low;
}

// The right-hand cursor's difference to the other one (right minus left) and, between the Paw and
// the Pes strip, the ΔPes/ΔPaw ratio.
void TPlotCursorPair::DrawDeltas(QPainter& p, const TPlotCursor& c, Texts& t, int row, bool low, int decimals)
{
    const double vA = g.Value(SampleOf(a));
    const double vB = g.Value(SampleOf(b));
    double delta = 0.0;
    if (view->deltas) {
        delta = (vA - vB) / g.signalScale * (b.x < a.x ? 1 : -1);
        const QString text = QStringLiteral("Δ: ") + ValueText(delta, decimals);
        const int o = low ? t.valueWidth + 10 : 10;
        TextOut(p, c.x + o, row + (low ? 0 : 14), text);
        t.deltaExtent = o + TextWidth(p, text);
    } else {
        t.deltaExtent = t.valueWidth + 10;
    }
    if (view->baydurQuotient && style.kind == kPaw)
        view->lastDeltaPaw = delta;
    if (view->baydurQuotient && style.kind == kPes) {
        QString ratio = QStringLiteral("   ");
        if (view->lastDeltaPaw != 0.0 && delta != 0.0)
            ratio = ValueText(delta / view->lastDeltaPaw, 2);
        TextOut(p, c.x + (low ? t.deltaExtent + 5 : 15), low ? 14 : 28, QStringLiteral("ΔPes/ΔPaw: ") + ratio);
    }
}

void TPlotCursorPair::DrawTimeDelta(QImage& image)
{
    const int margin = g.leftMargin;
    if (!style.timeAxisStrip || !view->deltas || a.x <= margin || b.x <= margin)
        return;
    QPainter p(&image);
    p.setFont(ArialFont(style.cursorFontHeight));
    p.setPen(Pen(style.cursorLineColour, style.penWidth));
    const int y = g.Height() - 5;
    const int64_t ka = SampleOf(a);
    const int64_t kb = SampleOf(b);
    const QString text = QStringLiteral("Δ: ") + QString::fromStdString(FormatSeconds(std::llabs(kb - ka) / 256.0));
    const int right = b.x < a.x ? 0 : 1;
    const int o = labelsLow ? texts[right].timeWidth + 10 : 10;
    int x;
    if (right == 0) {
        p.drawLine(a.x - 3, y, b.x + 2, y);
        x = a.x + o;
    } else {
        p.drawLine(a.x + 2, y, b.x - 3, y);
        x = b.x + o;
    }
    p.setPen(FromColorRef(style.cursorTextColour));
    TextOut(p, x, y - 13, text);
    timeDeltaExtent = TextWidth(p, text) + 10;
}

bool TPlotCursorPair::TakeEraseColumns(int which, int& from, int& to)
{
    const TPlotCursor& c = which == 0 ? a : b;
    if (!c.dragging)
        return false;
    const int lo = std::min(currentX[which], lastDrawnX[which]);
    const int hi = std::max(currentX[which], lastDrawnX[which]);
    lastDrawnX[which] = currentX[which];
    if (lo <= g.leftMargin + 1)
        return false;
    const Texts& t = texts[which];
    const int left = view->units ? std::max(t.titleWidth + 5, t.unitWidth + 5) : 0;
    int right;
    if (style.kind == kVolume)
        right = 300;
    else if (style.kind == kPes && view->baydurQuotient)
        right = 400;
    else if (labelsLow)
        right = 200;
    else if (t.rightHand && view->deltas)
        right = (style.timeAxisStrip ? timeDeltaExtent : t.deltaExtent) + 30;
    else
        right = t.valueWidth + 30;
    if (style.timeAxisStrip)
        right += t.timeWidth + 5;
    from = lo - left - 1;
    to = hi + right + 2;
    return true;
}
