#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include "app/plot/OverlayRepaint.h"
#include "app/plot/qt/PlotStyle.h"

// Small drawing helpers the painting parts of a strip share.
namespace PlotPainting {

// The strips' texts: "Arial" whose line is the height.
QFont ArialFont(int height);
// Text drawn with its cell's top-left corner at (x, y), as the image canvas places text.
void TextOut(QPainter& p, int x, int y, const QString& text);
int TextWidth(const QPainter& p, const QString& text);
// The whole box of a text drawn by TextOut at (x, y): its line, ascent and descent, and every
// letter's ink beyond it.
QRect TextBox(const QFontMetrics& metrics, int x, int y, const QString& text);
// The pixels a text drawn by TextOut at (x, y) inks, with its antialiased edge; empty for no ink.
QRect InkBox(const QFontMetrics& metrics, int x, int y, const QString& text);
// The ground a text drawn by TextOut at (x, y) stands on: its letters' box (InkBox) and a space's
// width beside it on its rows, so that a curve ends clear of its first and last letter and two
// texts side by side stand on one ground: nothing drawn between them can read as a sign.
QRect GroundBox(const QFontMetrics& metrics, int x, int y, const QString& text);
// A text drawn by TextOut on a ground of the curve area's background (GroundBox, as far as it lies
// inside `within`), filled first, so that nothing drawn before it in the strip crosses its letters
// or runs up to them.
void TextOnGround(QPainter& p, const QFontMetrics& metrics, int x, int y, const QString& text, const QRegion& within);
// The columns a text drawn at x covers, with its antialiased edges and its ground; empty for an
// empty text.
ColumnSpan TextColumns(const QFontMetrics& metrics, int x, const QString& text);
// The pixels a vertical or horizontal line from (x0, y0) to (x1, y1) of the given pen width covers.
QRect LineArea(int x0, int y0, int x1, int y1, int penWidth);
// The columns a vertical or horizontal line from x0 to x1 of the given pen width covers.
ColumnSpan LineColumns(int x0, int x1, int penWidth);
QPen Pen(TColor colour, double width);
// Pixel centres, so that horizontal and vertical lines of the antialiased pass stay one pixel sharp.
inline QPointF Centre(int x, int y) { return QPointF(x + 0.5, y + 0.5); }
// A vertical run of pixels y0..y1 (either order, both included) in column x, pen-wide.
QRect Column(int x, int y0, int y1, int width);
// The rows of a strip's time axis, its line along the zero row and the ticks below it, over the
// columns from x0 to the picture's width.
QRect TimeAxisBand(const TPlotStyle& style, int zeroRow, int x0, int width);

}  // namespace PlotPainting
