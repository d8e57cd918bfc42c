/*
 * Thin painting helpers over QPainter: each sets its own pen, and DrawTextUpwards leaves the
 * painter's transform as it found it. SetArrowGlyph keeps the arrow it last set in a button
 * property, so repeated calls do no work.
 */
#include "analysis/qt/SignalPicture.h"

#include <QIcon>
#include <algorithm>
#include <QPainter>
#include <QPolygon>
#include <QStyle>
#include <QToolButton>

#include "gui/ColorRef.h"

namespace {
// Room for any one line of text.
constexpr int kTextBox = 4000;
// Icon edge in pixels.
constexpr int kGlyphSize = 32;
}

void DrawPolyline(QPainter& g, const std::vector<PixelPoint>& points, uint32_t colour, int penWidth)
{
    if (points.empty())
        return;
    QPolygon line;
    line.reserve(int(points.size()));
    for (const PixelPoint& p : points)
        line << QPoint(p.x, p.y);
    g.setPen(QPen(FromColorRef(colour), penWidth));
    // A single point is drawn as a dot rather than as a polyline.
    if (line.size() == 1)
        g.drawPoint(line[0]);
    else
        g.drawPolyline(line);
}

void DrawTextAt(QPainter& g, int x, int y, const QString& text, uint32_t colour)
{
    g.setPen(FromColorRef(colour));
    // A box far larger than any line, with top-left alignment, puts the text's top-left corner at
    // (x, y).
    g.drawText(QRect(x, y, kTextBox, kTextBox), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void DrawTextEndingAt(QPainter& g, int x, int y, const QString& text, uint32_t colour)
{
    g.setPen(FromColorRef(colour));
    // The box ends at x and the text is right-aligned in it, so its top-right corner lands at (x,
    // y).
    g.drawText(QRect(x - kTextBox, y, kTextBox, kTextBox), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, text);
}

void DrawTextUpwards(QPainter& g, int x, int y, const QString& text, uint32_t colour)
{
    g.save();
    g.translate(x, y);
    // After the -90 degree turn the text runs up the screen from (x, y); save and restore keep the
    // turn from reaching later drawing.
    g.rotate(-90);
    DrawTextAt(g, 0, 0, text, colour);
    g.restore();
}

void SetArrowGlyph(QToolButton* button, Arrow arrow, bool normal)
{
    const bool left = arrow == Arrow::Left;
    const QString glyph = QString::fromLatin1(left ? (normal ? "LEFT_ARROW_NORMAL" : "LEFT_ARROW_GREY")
                                                   : (normal ? "RIGHT_ARROW_NORMAL" : "RIGHT_ARROW_GREY"));
    // The windows set their glyphs at every refresh; making the icon anew each time costs a decode.
    if (button->property("glyph").toString() == glyph)
        return;
    const QIcon icon = button->style()->standardIcon(left ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight);
    // Rendering once at 32 pixels in Normal or Disabled mode fixes that look into the new icon, so
    // the grey shows even on an enabled button.
    button->setIcon(QIcon(icon.pixmap(kGlyphSize, kGlyphSize, normal ? QIcon::Normal : QIcon::Disabled)));
    button->setIconSize(QSize(kGlyphSize, kGlyphSize));
    button->setProperty("glyph", glyph);
}
