#include "app/plot/qt/TPlotCursorPair.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/plot/PlotCursorTexts.h"
#include "app/plot/PlotGeometry.h"
#include "app/plot/qt/PlotPainting.h"
#include "gui/ColorRef.h"
#include "platform/FormatValue.h"

using namespace PlotPainting;

namespace {

constexpr TColor kHighlightColour = 0x8C0032;

QString ValueText(double v, int decimals) { return QString::fromStdString(FormatValue(float(v), decimals)); }

}  // namespace

void TPlotCursorPair::NoteDragged()
{
    const int which = cursors.ActiveIndex();
    const TPlotCursor& c = which ? cursors.B() : cursors.A();
    if (c.dragging)
        currentX[which] = c.x;
}

void TPlotCursorPair::ForgetDeltaPaw()
{
    if (style.kind == kPaw)
        view->lastDeltaPaw = 0.0;
}

bool TPlotCursorPair::Draw(TPlotCursor& c, QImage& image)
{
    const int which = cursors.IndexOf(c);
    drawn[which] = Drawn{};
    cursors.FollowSamples();
    if (!PlotCursors::IsPlaced(c, g.leftMargin))
        return false;
    const int h = g.Height();
    const QString& title = style.title;
    Texts& t = texts[which];
    Drawn& d = drawn[which];
    QPainter p(&image);
    p.setFont(ArialFont(style.cursorFontHeight));

    const bool highlighted = cursors.Hover(c);
    p.setPen(Pen(highlighted ? kHighlightColour : style.cursorLineColour,
                 highlighted ? std::trunc(style.penWidth * 4) : style.penWidth));
    p.drawLine(c.x, -1, c.x, h);
    p.setPen(FromColorRef(style.cursorTextColour));

    const bool low = cursors.IsNearOther(c);
    labelsLow = low;
    const int row = low ? 14 : 0;

    const CursorUnit u = CursorUnitOf(style.kind, view->co2Unit);
    const QString unit = QString::fromLatin1(u.text);
    const uint32_t k = cursors.SampleOf(c);
    d.value = ValueText(g.Value(k) / g.signalScale, u.decimals);
    const auto measure = [&] {
        t.valueWidth = TextWidth(p, d.value);
        t.titleWidth = TextWidth(p, title);
        t.unitWidth = TextWidth(p, unit);
    };
    measure();

    if (view->units && cursors.IsLeftHand(c)) {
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

    TextOut(p, c.x + 5, row, d.value);

    t.rightHand = cursors.IsRightHand(c);
    if (t.rightHand)
        DrawDeltas(p, c, t, d, row, low, u.decimals);

    const QString time = QString::fromStdString(CursorTimeText(k / 256.0, style.timeFormatHms));
    t.timeWidth = TextWidth(p, time);
    if (style.timeAxisStrip) {
        TextOut(p, c.x + 5, h + row - 31, time);
        d.time = time;
    }
    return low;
}

// The right-hand cursor's difference to the other one (right minus left) and, between the Paw and
// the Pes strip, the ΔPes/ΔPaw ratio.
void TPlotCursorPair::DrawDeltas(QPainter& p, const TPlotCursor& c, Texts& t, Drawn& d, int row, bool low,
                                 int decimals)
{
    double delta = 0.0;
    if (view->deltas) {
        delta = cursors.RawDelta() / g.signalScale;
        d.delta = QStringLiteral("Δ: ") + ValueText(delta, decimals);
        const int o = low ? t.valueWidth + 10 : 10;
        TextOut(p, c.x + o, row + (low ? 0 : 14), d.delta);
        t.deltaExtent = o + TextWidth(p, d.delta);
    } else {
        t.deltaExtent = t.valueWidth + 10;
    }
    if (view->baydurQuotient && style.kind == kPaw)
        view->lastDeltaPaw = delta;
    if (view->baydurQuotient && style.kind == kPes) {
        d.ratio = QStringLiteral("ΔPes/ΔPaw: ") + QString::fromStdString(DeltaRatioText(delta, view->lastDeltaPaw));
        TextOut(p, c.x + (low ? t.deltaExtent + 5 : 15), low ? 14 : 28, d.ratio);
    }
}

void TPlotCursorPair::DrawTimeDelta(QImage& image)
{
    drawn[0].timeDelta.clear();
    drawn[1].timeDelta.clear();
    const int margin = g.leftMargin;
    const TPlotCursor& a = cursors.A();
    const TPlotCursor& b = cursors.B();
    if (!style.timeAxisStrip || !view->deltas || a.x <= margin || b.x <= margin)
        return;
    QPainter p(&image);
    p.setFont(ArialFont(style.cursorFontHeight));
    p.setPen(Pen(style.cursorLineColour, style.penWidth));
    const int y = g.Height() - 5;
    const int right = b.x < a.x ? 0 : 1;
    QString& text = drawn[right].timeDelta;
    text = QStringLiteral("Δ: ") + QString::fromStdString(FormatSeconds(cursors.SamplesBetween() / 256.0));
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
    const TPlotCursor& c = which == 0 ? cursors.A() : cursors.B();
    // A cursor picked up and dropped again between two ticks has moved all the same.
    if (!c.dragging && currentX[which] == lastDrawnX[which])
        return false;
    const int lo = std::min(currentX[which], lastDrawnX[which]);
    const int hi = std::max(currentX[which], lastDrawnX[which]);
    lastDrawnX[which] = currentX[which];
    if (hi <= g.leftMargin + 1)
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
    // Dragged onto the y axis: what it left in the curve area goes all the same.
    from = lo > g.leftMargin + 1 ? lo - left - 1 : g.leftMargin + 1;
    to = hi + right + 2;
    return true;
}
