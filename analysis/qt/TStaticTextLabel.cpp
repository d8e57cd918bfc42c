/*
 * Paints a label's plain text from a cached QStaticText, laying it out again only when the text,
 * font or wrap width changes. The text is placed by the label's alignment, mirrored for the layout
 * direction. With a backing set, only a rectangle around the letters is filled first. SetBacking
 * stores the colour and asks for a repaint.
 */
#include "analysis/qt/TStaticTextLabel.h"

#include <QPainter>
#include <QStyle>

#include "gui/WidgetStyle.h"

void TStaticTextLabel::SetBacking(const QColor& colour)
{
    backing = colour;
    update();
}

void TStaticTextLabel::paintEvent(QPaintEvent*)
{
    const QRect r = contentsRect();
    // Without word wrap, a width of -1 keeps every line unbroken. With word wrap, lines break to
    // fit the contents width.
    const qreal width = wordWrap() ? r.width() : -1;
    // The backing's descenders are measured once per font, not with every new text.
    if (backing && (preparedOverhang < 0 || preparedFont != font()))
        preparedOverhang = DescenderOverhang(font());
    if (preparedText != text() || preparedFont != font() || preparedWidth != width) {
        prepared.setText(text());
        prepared.setTextFormat(Qt::PlainText);
        prepared.setTextWidth(width);
        prepared.prepare(QTransform(), font());
        preparedText = text();
        preparedFont = font();
        preparedWidth = width;
    }
    const QSizeF size = prepared.size();
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = r.left(), y = r.top();
    // The first column past the contents is r.right() + 1. With contents from 0 and 100 wide and
    // text 40 wide, x is 60.
    if (a & Qt::AlignRight)
        x = r.right() + 1 - size.width();
    else if (a & Qt::AlignHCenter)
        x = r.left() + (r.width() - size.width()) / 2;
    if (a & Qt::AlignBottom)
        y = r.bottom() + 1 - size.height();
    else if (a & Qt::AlignVCenter)
        y = r.top() + (r.height() - size.height()) / 2;
    QPainter g(this);
    // Empty text paints no backing at all.
    if (backing && !text().isEmpty()) {
        // The letters' box: the lines, the descenders the font draws below them, and a pixel of
        // antialiased edge all round.
        const QRectF letters = QRectF(QPointF(x, y), size).adjusted(-2, -1, 2, 1 + preparedOverhang);
        // Intersecting with rect() keeps the padded box inside the label.
        g.fillRect(letters.toAlignedRect() & rect(), *backing);
    }
    g.setFont(font());
    g.setPen(palette().color(foregroundRole()));
    g.drawStaticText(QPointF(x, y), prepared);
}
