#include "app/plot/qt/TPlotYAxis.h"

#include <QPainter>
#include <algorithm>
#include <vector>
#include <cstring>

#include "app/plot/PlotGeometry.h"
#include "app/plot/qt/PlotPainting.h"
#include "gui/ColorRef.h"

using namespace PlotPainting;

void TPlotYAxis::Draw(QImage& target)
{
    const int h = target.height();
    const int w = std::min(g.leftMargin + 1, target.width());
    if (w < 1)
        return;
    const Key now{w, h, g.leftMargin, g.verticalOffset, style.titleFontHeight, style.numberFontHeight,
                  g.zeroFraction, g.gainDivisor, style.penWidth, g.tickSpacing, g.tickStep, style.shortTick,
                  style.axisColour, style.curveColour, style.title};
    if (!(now == key) || picture.isNull()) {
        picture = QImage(w, h, target.format());
        Paint(picture);
        key = now;
    }
    const qsizetype bytes = qsizetype(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(target.scanLine(y), picture.constScanLine(y), size_t(bytes));
}

void TPlotYAxis::Paint(QImage& picture) const
{
    const int h = picture.height();
    const int margin = g.leftMargin;
    const QString& title = style.title;
    QPainter p(&picture);
    p.fillRect(QRect(0, 0, margin + 1, h), Qt::black);

    // The ticks, and the numbers that fit whole in the strip: a number cut by its edge is left out,
    // its tick stays.
    p.setFont(ArialFont(style.numberFontHeight));
    const QFontMetrics numberMetrics = p.fontMetrics();
    struct Number
    {
        QString text;
        QPoint at;
        QRect box;
    };
    std::vector<int> tickRows;
    std::vector<Number> numbers;
    const int spacing = std::max(1, int(g.tickSpacing / g.gainDivisor));
    const int z = int(h * g.zeroFraction) + g.verticalOffset;
    const int labelRight = margin - style.shortTick;
    const QRect strip(0, 0, margin + 1, h);
    const auto tick = [&](int y, int value, bool label) {
        tickRows.push_back(y);
        if (!label)
            return false;
        const QString text = QString::number(value);
        const QPoint at(labelRight - numberMetrics.horizontalAdvance(text), y - 5);
        const QRect box = TextBox(numberMetrics, at.x(), at.y(), text);
        if (!strip.contains(box))
            return false;
        numbers.push_back({text, at, box});
        return true;
    };
    // Labels keep 14 pixels from the zero label and 20 from each other; every tick is drawn.
    const auto ticks = [&](int direction) {
        int last = z;
        int gap = 14;
        int value = 0;
        for (int y = z + direction * spacing; direction > 0 ? y < h : y > 0; y += direction * spacing) {
            value -= direction * g.tickStep;
            if ((y - last) * direction >= gap && tick(y, value, true)) {
                last = y;
                gap = 20;
            } else {
                tick(y, value, false);
            }
        }
    };
    tick(z, 0, true);
    ticks(+1);
    ticks(-1);

    // The rotated title, reading upwards. A long one is split at its first blank; one without a
    // blank stays on one line.
    p.setFont(ArialFont(style.titleFontHeight));
    const QFontMetrics titleMetrics = p.fontMetrics();
    struct Line
    {
        QString text;
        int x, y;
        QRect clip;
        QRect box;
    };
    std::vector<Line> lines;
    const auto line = [&](const QString& text, int x, int y, const QRect& clip) {
        // Turned a quarter to the left about (x, y): the text's rows become columns right of x.
        const QRect r = TextBox(titleMetrics, 0, 0, text);
        lines.push_back({text, x, y, clip, QRect(QPoint(x + r.top(), y - r.right()), QPoint(x + r.bottom(), y - r.left()))});
    };
    const int blank = title.indexOf(QLatin1Char(' '));
    if (title.size() <= 9 || blank < 0) {
        const int w = titleMetrics.horizontalAdvance(title);
        line(title, margin / 5, (w + h) / 2, QRect(QPoint(0, (h - w) / 2), QPoint(margin - 10, h)));
    } else {
        const QString first = title.left(blank);
        const QString rest = title.mid(blank);
        const int w1 = titleMetrics.horizontalAdvance(first);
        const int w2 = titleMetrics.horizontalAdvance(rest);
        const int mid = margin / 2 - 10;
        line(first, margin / 10, (w1 + h) / 2, QRect(QPoint(0, (h - w1) / 2), QPoint(mid, h)));
        line(rest, mid, (w2 + h) / 2, QRect(QPoint(mid, (h - w2) / 2), QPoint(margin, h)));
    }
    // Wide numbers beside it move the title to the left, as far as the strip's edge allows; a
    // number it still meets there is left out.
    int shift = 0, room = margin;
    for (const Line& l : lines) {
        room = std::min(room, std::max(0, l.box.left()));
        for (const Number& n : numbers)
            if (n.box.top() <= l.box.bottom() && l.box.top() <= n.box.bottom())
                shift = std::max(shift, l.box.right() + 2 - n.box.left());
    }
    shift = std::min(shift, room);
    for (Line& l : lines) {
        l.x -= shift;
        l.box.translate(-shift, 0);
        l.clip.setLeft(std::max(0, l.clip.left() - shift));
    }
    const auto clear = [&](const Number& n) {
        return std::none_of(lines.begin(), lines.end(), [&](const Line& l) { return l.box.intersects(n.box); });
    };

    p.setPen(FromColorRef(style.curveColour));
    for (const Line& l : lines) {
        p.save();
        p.setClipRect(l.clip);
        p.translate(l.x, l.y);
        p.rotate(-90);
        TextOut(p, 0, 0, l.text);
        p.restore();
    }

    p.setPen(Pen(style.axisColour, style.penWidth));
    p.drawLine(margin, 0, margin, h);
    for (int y : tickRows)
        p.drawLine(margin, y, margin - style.shortTick, y);
    p.setFont(ArialFont(style.numberFontHeight));
    for (const Number& n : numbers)
        if (clear(n))
            TextOut(p, n.at.x(), n.at.y(), n.text);
}
