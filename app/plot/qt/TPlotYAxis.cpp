#include "app/plot/qt/TPlotYAxis.h"

#include <QPainter>
#include <algorithm>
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
    p.setPen(Pen(style.axisColour, style.penWidth));

    p.save();
    p.setFont(ArialFont(style.titleFontHeight));
    p.setPen(FromColorRef(style.curveColour));
    const auto rotated = [&p](const QString& text, int x, int y, const QRect& clip) {
        p.save();
        p.setClipRect(clip);
        p.translate(x, y);
        p.rotate(-90);
        TextOut(p, 0, 0, text);
        p.restore();
    };
    // A long title is split at its first blank; one without a blank stays on one line.
    const int blank = title.indexOf(QLatin1Char(' '));
    if (title.size() <= 9 || blank < 0) {
        const int w = TextWidth(p, title);
        rotated(title, margin / 5, (w + h) / 2, QRect(QPoint(0, (h - w) / 2), QPoint(margin - 10, h)));
    } else {
        const QString first = title.left(blank);
        const QString rest = title.mid(blank);
        const int w1 = TextWidth(p, first);
        const int w2 = TextWidth(p, rest);
        const int mid = margin / 2 - 10;
        rotated(first, margin / 10, (w1 + h) / 2, QRect(QPoint(0, (h - w1) / 2), QPoint(mid, h)));
        rotated(rest, mid, (w2 + h) / 2, QRect(QPoint(mid, (h - w2) / 2), QPoint(margin, h)));
    }
    p.restore();

    p.drawLine(margin, 0, margin, h);

    p.setFont(ArialFont(style.numberFontHeight));
    const int spacing = std::max(1, int(g.tickSpacing / g.gainDivisor));
    const int z = int(h * g.zeroFraction) + g.verticalOffset;
    const int labelRight = margin - style.shortTick;
    const auto tick = [&](int y, int value, bool label) {
        p.drawLine(margin, y, margin - style.shortTick, y);
        if (label) {
            const QString text = QString::number(value);
            TextOut(p, labelRight - TextWidth(p, text), y - 5, text);
        }
    };
    // Labels keep 14 pixels from the zero label and 20 from each other; every tick is drawn.
    const auto ticks = [&](int direction) {
        int last = z;
        int gap = 14;
        int value = 0;
        for (int y = z + direction * spacing; direction > 0 ? y < h : y > 0; y += direction * spacing) {
            value -= direction * g.tickStep;
            const bool label = (y - last) * direction >= gap;
            tick(y, value, label);
            if (label) {
                last = y;
                gap = 20;
            }
        }
    };
    tick(z, 0, true);
    ticks(+1);
    ticks(-1);
}
