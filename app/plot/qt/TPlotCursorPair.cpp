/*
 * Turns the two cursors of one strip into Looks, each holding what a cursor shows (value, name and
 * unit, difference, ratio, time), and into a TimeDeltaLook for the time between them. It then lays
 * these out on the strip's image. Compose and ComposeTimeDelta read the cursors and the geometry.
 * Lay places every text through Fit and paints only when given a painter, so Extent and TextBoxes
 * measure the same layout that Draw paints. The ΔPes/ΔPaw ratio reads view->lastDeltaPaw, which
 * the Paw strip's Compose writes and the Pes strip's Compose reads, so the ratio is only as
 * current as the Paw strip's last Compose.
 */
#include "app/plot/qt/TPlotCursorPair.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/plot/PlotCursorTexts.h"
#include "app/plot/PlotGeometry.h"
#include "app/plot/qt/PlotPainting.h"
#include "gui/ColorRef.h"
#include "platform/FormatValue.h"

using namespace PlotPainting;

namespace {

constexpr TColor kHighlightColour = 0x8C0032;

// FormatValue takes a float, so the value is narrowed before it is formatted.
QString ValueText(double v, int decimals) { return QString::fromStdString(FormatValue(float(v), decimals)); }

// A highlighted line is four times the pen width, truncated: pen 1.5 gives 6, and unhighlighted
// the int conversion makes it 1.
int CursorLineWidth(bool highlighted, double penWidth) { return int(highlighted ? std::trunc(penWidth * 4) : penWidth); }

}  // namespace

void TPlotCursorPair::ForgetDeltaPaw()
{
    // Only the Paw strip's pair writes the shared ΔPaw, so every other strip leaves it alone.
    if (style.kind == kPaw)
        view->lastDeltaPaw = 0.0;
}

TPlotCursorPair::Look TPlotCursorPair::Compose(int which)
{
    // Window-mode cursors first move to their samples' columns, so the x, the near-other test and
    // the lines below all use where a cursor stands now.
    cursors.FollowSamples();
    const TPlotCursor& c = which ? cursors.B() : cursors.A();
    Look l;
    // An unplaced cursor gets a default Look whose placed is false; Lay and Draw then draw nothing
    // for it.
    if (!PlotCursors::IsPlaced(c, g.leftMargin))
        return l;
    l.placed = true;
    l.x = c.x;
    l.width = g.Width();
    l.height = g.Height();
    l.zeroRow = g.ZeroRow();
    l.penWidth = style.penWidth;
    l.highlighted = cursors.Hover(c);
    l.low = cursors.IsNearOther(c);

    const CursorUnit u = CursorUnitOf(style.kind, view->co2Unit);
    l.unit = QString::fromLatin1(u.text);
    const uint32_t k = cursors.SampleOf(c);
    // The raw counts divided by the counts per unit give the physical value.
    l.value = ValueText(g.Value(k) / g.signalScale, u.decimals);
    // The title and the unit go only beside the left-hand cursor, and only while units are shown.
    l.names = view->units && cursors.IsLeftHand(c);
    if (l.names && style.timeAxisStrip)
        l.timeUnit = style.timeFormatHms ? QStringLiteral("h:m:s") : QStringLiteral("s");

    // The right-hand cursor's difference to the other one (right minus left) and, between the Paw
    // and the Pes strip, the ΔPes/ΔPaw ratio.
    l.rightHand = cursors.IsRightHand(c);
    if (l.rightHand) {
        double delta = 0.0;
        if (view->deltas) {
            // RawDelta is right minus left, so a falling signal gives a negative Δ.
            delta = cursors.RawDelta() / g.signalScale;
            l.delta = QStringLiteral("Δ: ") + ValueText(delta, u.decimals);
        }
        // While deltas are off this stores 0, so the Pes strip's ratio reads blanks.
        if (view->baydurQuotient && style.kind == kPaw)
            view->lastDeltaPaw = delta;
        if (view->baydurQuotient && style.kind == kPes)
            l.ratio = QStringLiteral("ΔPes/ΔPaw: ") + QString::fromStdString(DeltaRatioText(delta, view->lastDeltaPaw));
    }
    // The sample index divided by 256 gives the seconds that CursorTimeText formats.
    if (style.timeAxisStrip)
        l.time = QString::fromStdString(CursorTimeText(k / 256.0, style.timeFormatHms));
    // The cursor lines go into the Look so that Fit keeps the texts off them.
    l.lines = Lines();
    return l;
}

bool TPlotCursorPair::ShowsTimeDelta() const
{
    const int margin = g.leftMargin;
    // Both cursors must be right of the margin, the same test as IsPlaced.
    return style.timeAxisStrip && view->deltas && cursors.A().x > margin && cursors.B().x > margin;
}

TPlotCursorPair::TimeDeltaLine TPlotCursorPair::TimeDeltaLineOf(int ax, int bx, int height)
{
    const int y = height - 5;
    // The line stops short of both cursor lines, 2 columns past the left one and 3 before the
    // right: ax 100 and bx 200 give 102..197, 5 rows above the bottom.
    return bx < ax ? TimeDeltaLine{ax - 3, bx + 2, y} : TimeDeltaLine{ax + 2, bx - 3, y};
}

std::vector<QRect> TPlotCursorPair::Lines() const
{
    std::vector<QRect> lines;
    const int h = g.Height();
    for (const TPlotCursor* c : {&cursors.A(), &cursors.B()})
        if (PlotCursors::IsPlaced(*c, g.leftMargin))
            lines.push_back(LineArea(c->x, -1, c->x, h, CursorLineWidth(cursors.Hover(*c), style.penWidth)));
    if (ShowsTimeDelta()) {
        const TimeDeltaLine d = TimeDeltaLineOf(cursors.A().x, cursors.B().x, h);
        lines.push_back(LineArea(d.x0, d.y, d.x1, d.y, int(style.penWidth)));
    }
    return lines;
}

TPlotCursorPair::TimeDeltaLook TPlotCursorPair::ComposeTimeDelta(bool labelsLow) const
{
    TimeDeltaLook l;
    const TPlotCursor& a = cursors.A();
    const TPlotCursor& b = cursors.B();
    if (!ShowsTimeDelta())
        return l;
    l.shown = true;
    l.ax = a.x;
    l.bx = b.x;
    l.width = g.Width();
    l.height = g.Height();
    l.zeroRow = g.ZeroRow();
    l.penWidth = style.penWidth;
    l.labelsLow = labelsLow;
    const TPlotCursor& right = b.x < a.x ? a : b;
    l.rightTime = QString::fromStdString(CursorTimeText(cursors.SampleOf(right) / 256.0, style.timeFormatHms));
    // The sample count between the cursors, divided by 256, is the time difference in seconds.
    l.text = QStringLiteral("Δ: ") + QString::fromStdString(FormatSeconds(cursors.SamplesBetween() / 256.0));
    l.lines = Lines();
    return l;
}

namespace {

TextArea AreaOf(const QRect& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

}  // namespace

// Moves the texts of a cursor at column x to where they are drawn whole (FitCursorTexts): inside
// the picture right of the y axis, off the time axis, off the texts kept clear of and off the lines
// drawn over the strip (the cursor's own among them), which would cross its letters.
void TPlotCursorPair::Fit(std::vector<Piece>& pieces, int x, int width, int height, int zeroRow,
                          const std::vector<QRect>& keepClear, const std::vector<QRect>& lines) const
{
    constexpr int kLine = 14;
    constexpr int kGap = 3;
    std::vector<TextArea> kept;
    // The caller's boxes and the drawn lines are all obstacles; empty rects are dropped, since
    // they mark no pixels.
    for (const std::vector<QRect>* areas : {&keepClear, &lines})
        for (const QRect& r : *areas)
            if (!r.isEmpty())
                kept.push_back(AreaOf(r));
    // The time axis band starts at the margin + 1, the first column a cursor can stand on.
    kept.push_back(AreaOf(TimeAxisBand(style, zeroRow, g.leftMargin + 1, width)));
    std::vector<TextArea> wanted;
    for (const Piece& piece : pieces)
        wanted.push_back(AreaOf(InkBox(*piece.metrics, piece.x, piece.y, piece.text)));
    const std::vector<TextShift> shifts =
        FitCursorTexts(x, {g.leftMargin + 1, 0, width - 1, height - 1}, std::move(kept), wanted, kLine, kGap);
    for (size_t i = 0; i < pieces.size(); ++i) {
        // shifts[i] belongs to pieces[i]: the texts go in and come back in the same order.
        pieces[i].x += shifts[i].dx;
        pieces[i].y += shifts[i].dy;
    }
}

// Where the texts' grounds may go: the curve area, less the lines drawn over it, which the texts
// keep off and their grounds leave whole.
QRegion TPlotCursorPair::GroundArea(int width, int height, const std::vector<QRect>& lines) const
{
    QRegion area(QRect(QPoint(g.leftMargin + 1, 0), QPoint(width - 1, height - 1)));
    for (const QRect& line : lines)
        area -= line;
    return area;
}

// Places every part of a cursor's drawing, and draws it when given a painter; the letters of its
// texts go to `texts` when given.
ColumnSpan TPlotCursorPair::Lay(const Look& l, const QImage& image, QPainter* p, std::vector<QRect>* texts) const
{
    if (!l.placed)
        return {};
    const QFont font = ArialFont(style.cursorFontHeight);
    const QFont small = ArialFont(style.cursorFontHeight - 2);
    // The metrics are bound to the image, so the widths match what a painter on that image draws.
    const QFontMetrics normal(font, &image);
    const QFontMetrics names(small, &image);
    const int h = l.height;
    const int x = l.x;

    const int lineWidth = CursorLineWidth(l.highlighted, l.penWidth);
    // The span starts with the line's columns; a cursor whose texts are out of view still reports
    // its line.
    ColumnSpan span = LineColumns(x, x, lineWidth);
    if (p) {
        p->setPen(Pen(l.highlighted ? kHighlightColour : style.cursorLineColour, lineWidth));
        // The line runs from -1 to h, past both edges, so every row of the strip shows it.
        p->drawLine(x, -1, x, h);
        p->setPen(FromColorRef(style.cursorTextColour));
    }
    // A cursor whose sample lies past the window's end is out of view, and so are its texts.
    if (x >= l.width)
        return span;

    // Where the layout asks for the texts, the value first: it keeps its place whenever it can.
    std::vector<Piece> pieces;
    // Empty texts make no piece, so a missing delta, ratio or time takes no place and has no
    // shift.
    const auto want = [&](const QFont& f, const QFontMetrics& m, int tx, int ty, const QString& s) {
        if (!s.isEmpty())
            pieces.push_back({&f, &m, tx, ty, s});
    };
    // The right cursor of a pair less than 50 columns apart drops its texts 14 rows, below the
    // other cursor's value.
    const int row = l.low ? 14 : 0;
    want(font, normal, x + 5, row, l.value);
    if (l.rightHand) {
        const int valueWidth = normal.horizontalAdvance(l.value);
        int deltaExtent = valueWidth + 10;
        if (!l.delta.isEmpty()) {
            // When low, the delta goes beside the value on the same row; otherwise it goes a line
            // below, at x + 10.
            const int o = l.low ? valueWidth + 10 : 10;
            want(font, normal, x + o, row + (l.low ? 0 : 14), l.delta);
            deltaExtent = o + normal.horizontalAdvance(l.delta);
        }
        // When low, the ratio follows the delta on row 14: a value 40 wide and a delta 50 wide put
        // the delta at x + 50 and the ratio at x + 105.
        want(font, normal, x + (l.low ? deltaExtent + 5 : 15), l.low ? 14 : 28, l.ratio);
    }
    // The time stands 31 rows above the bottom, lowered by the same row offset as the value.
    want(font, normal, x + 5, h + row - 31, l.time);
    if (l.names) {
        const QString time = QStringLiteral("Time");
        // The names end 5 columns left of the line, mirroring the value's 5 to the right.
        want(small, names, x - (names.horizontalAdvance(style.title) + 5), row, style.title);
        want(small, names, x - (names.horizontalAdvance(l.unit) + 5), row + 14, l.unit);
        if (!l.timeUnit.isEmpty()) {
            want(small, names, x - names.horizontalAdvance(l.timeUnit) - 5, h + row - 17, l.timeUnit);
            want(small, names, x - (names.horizontalAdvance(time) + 5), h + row - 28, time);
        }
    }
    // All pieces are fitted in one call, so each clears the ones placed before it; the value comes
    // first and keeps its place.
    Fit(pieces, x, l.width, h, l.zeroRow, l.keepClear, l.lines);
    const QRegion ground = GroundArea(l.width, h, l.lines);
    for (const Piece& piece : pieces) {
        if (p) {
            p->setFont(*piece.font);
            TextOnGround(*p, *piece.metrics, piece.x, piece.y, piece.text, ground);
        }
        span = span.United(TextColumns(*piece.metrics, piece.x, piece.text));
        // These are the ink boxes after the shifts, where the letters are actually drawn.
        if (texts)
            texts->push_back(InkBox(*piece.metrics, piece.x, piece.y, piece.text));
    }
    return span;
}

ColumnSpan TPlotCursorPair::Lay(const TimeDeltaLook& l, const QImage& image, QPainter* p, std::vector<QRect>* texts) const
{
    if (!l.shown)
        return {};
    const QFont font = ArialFont(style.cursorFontHeight);
    const QFontMetrics m(font, &image);
    const TimeDeltaLine line = TimeDeltaLineOf(l.ax, l.bx, l.height);
    // With the labels low the text goes beside the right cursor's time, 10 columns past its width;
    // otherwise it sits 10 columns right of the line.
    const int o = l.labelsLow ? m.horizontalAdvance(l.rightTime) + 10 : 10;
    const int right = std::max(l.ax, l.bx);
    if (p) {
        p->setPen(Pen(style.cursorLineColour, l.penWidth));
        p->drawLine(line.x0, line.y, line.x1, line.y);
    }
    ColumnSpan span = LineColumns(line.x0, line.x1, int(l.penWidth));
    // The text goes with the right-hand cursor: out of view with it.
    if (right >= l.width)
        return span;
    // The text stands 13 rows above the delta line, on the right-hand cursor's side.
    std::vector<Piece> pieces{{&font, &m, right + o, line.y - 13, l.text}};
    Fit(pieces, right, l.width, l.height, l.zeroRow, l.keepClear, l.lines);
    const Piece& t = pieces.front();
    if (p) {
        p->setFont(font);
        p->setPen(FromColorRef(style.cursorTextColour));
        TextOnGround(*p, m, t.x, t.y, t.text, GroundArea(l.width, l.height, l.lines));
    }
    if (texts)
        texts->push_back(InkBox(m, t.x, t.y, t.text));
    return span.United(TextColumns(m, t.x, t.text));
}

// Lay without a painter only measures; the columns match what Draw would cover.
ColumnSpan TPlotCursorPair::Extent(const Look& look, const QImage& image) const { return Lay(look, image, nullptr); }

std::vector<QRect> TPlotCursorPair::TextBoxes(const Look& look, const QImage& image) const
{
    std::vector<QRect> texts;
    Lay(look, image, nullptr, &texts);
    return texts;
}

std::vector<QRect> TPlotCursorPair::TextBoxes(const TimeDeltaLook& look, const QImage& image) const
{
    std::vector<QRect> texts;
    Lay(look, image, nullptr, &texts);
    return texts;
}

ColumnSpan TPlotCursorPair::Extent(const TimeDeltaLook& look, const QImage& image) const
{
    return Lay(look, image, nullptr);
}

ColumnSpan TPlotCursorPair::Draw(int which, const Look& look, QImage& image)
{
    // The texts are recorded before the placed test, so a removed cursor's record takes the empty
    // texts of its default Look.
    Drawn& d = drawn[which];
    d.value = look.value;
    d.delta = look.delta;
    d.ratio = look.ratio;
    d.time = look.time;
    if (!look.placed)
        return {};
    QPainter p(&image);
    return Lay(look, image, &p);
}

ColumnSpan TPlotCursorPair::Draw(const TimeDeltaLook& look, QImage& image)
{
    // Both records are cleared first, so only the right-hand cursor carries the time difference:
    // index 0 when bx < ax, else 1.
    drawn[0].timeDelta.clear();
    drawn[1].timeDelta.clear();
    if (!look.shown)
        return {};
    drawn[look.bx < look.ax ? 0 : 1].timeDelta = look.text;
    QPainter p(&image);
    return Lay(look, image, &p);
}
