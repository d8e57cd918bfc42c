/*
 * Turns text and line positions into the pixel rectangles and column spans that the strip's
 * painting parts test and fill. A text is placed by its cell's top-left corner, so every box is
 * taken from the font metrics and moved down by the ascent to the baseline.
 */
#include "app/plot/qt/PlotPainting.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>

#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"

namespace PlotPainting {

QFont ArialFont(int height) { return LineHeightFont("Arial", height); }

void TextOut(QPainter& p, int x, int y, const QString& text)
{
    // drawText takes the baseline, so adding the ascent puts the top of the cell at y.
    p.drawText(x, y + p.fontMetrics().ascent(), text);
}

int TextWidth(const QPainter& p, const QString& text) { return p.fontMetrics().horizontalAdvance(text); }

QRect TextBox(const QFontMetrics& metrics, int x, int y, const QString& text)
{
    const QRect line(x, y, metrics.horizontalAdvance(text), metrics.height());
    // The union keeps any letter whose ink reaches beyond the cell given by the advance and the
    // line height.
    return line | metrics.boundingRect(text).translated(x, y + metrics.ascent());
}

QRect InkBox(const QFontMetrics& metrics, int x, int y, const QString& text)
{
    const QRect ink = metrics.tightBoundingRect(text);
    // One pixel more on each side takes in the antialiased edge; an empty tight box stays empty,
    // so an inkless text gets no box.
    return ink.isEmpty() ? QRect() : ink.translated(x, y + metrics.ascent()).adjusted(-1, -1, 1, 1);
}

namespace {

// A space's width of the strips' fonts, which the texts also keep between them.
constexpr int kGroundBeside = 3;

}  // namespace

QRect GroundBox(const QFontMetrics& metrics, int x, int y, const QString& text)
{
    const QRect ink = InkBox(metrics, x, y, text);
    // The box widens sideways only, never up or down; an empty ink box stays empty, so no ground
    // is painted for it.
    return ink.isEmpty() ? ink : ink.adjusted(-kGroundBeside, 0, kGroundBeside, 0);
}

void TextOnGround(QPainter& p, const QFontMetrics& metrics, int x, int y, const QString& text, const QRegion& within)
{
    const QColor ground = FromColorRef(kCurveAreaBackground);
    // Only the parts of the ground inside `within` are filled, so lines that were cut out of the
    // region keep their pixels.
    for (const QRect& r : within.intersected(GroundBox(metrics, x, y, text)))
        p.fillRect(r, ground);
    TextOut(p, x, y, text);
}

ColumnSpan TextColumns(const QFontMetrics& metrics, int x, const QString& text)
{
    if (text.isEmpty())
        return {};
    const QRect ink = metrics.boundingRect(text);
    // One more column each side for the antialiased edge, and the ground beside it.
    const int beside = 1 + kGroundBeside;
    // Half-open span from the ink's left (or x, if the ink starts right of it) to the larger of
    // the advance and the ink's right, 4 wider each side: at x 100, ink left 0, advance 30 and ink
    // right 29 it gives 96..134.
    return {x + std::min(0, ink.left()) - beside, x + std::max(metrics.horizontalAdvance(text), ink.right() + 1) + beside};
}

QRect LineArea(int x0, int y0, int x1, int y1, int penWidth)
{
    // The pen reaches half its width (and a square cap as far) beyond each end.
    const int reach = std::max(1, penWidth) / 2 + 1;
    return QRect(QPoint(std::min(x0, x1) - reach, std::min(y0, y1) - reach),
                 QPoint(std::max(x0, x1) + reach, std::max(y0, y1) + reach));
}

ColumnSpan LineColumns(int x0, int x1, int penWidth)
{
    const QRect area = LineArea(x0, 0, x1, 0, penWidth);
    return {area.left(), area.right() + 1};
}

QPen Pen(TColor colour, double width)
{
    QPen pen(FromColorRef(colour));
    pen.setWidth(int(width));
    return pen;
}

QRect Column(int x, int y0, int y1, int width)
{
    width = std::max(1, width);
    // The width is centred on x, the odd one out going right: width 3 at x 10 covers 9..11 and
    // width 4 covers 9..12.
    return QRect(x - (width - 1) / 2, std::min(y0, y1), width, std::abs(y1 - y0) + 1);
}

QRect TimeAxisBand(const TPlotStyle& style, int zeroRow, int x0, int width)
{
    const int thick = std::max(1, int(style.penWidth));
    const int top = zeroRow - (thick - 1) / 2;
    // The bottom is the lower of the pen's last row and the longest tick's end; at pen 1, zero row
    // 50 and ticks 5 and 3 it spans rows 50..54.
    return QRect(QPoint(x0, top), QPoint(width - 1, std::max(top + thick, zeroRow + std::max(style.longTick, style.shortTick)) - 1));
}

}  // namespace PlotPainting
