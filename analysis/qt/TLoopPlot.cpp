#include "analysis/qt/TLoopPlot.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"

namespace {
void DrawPolyline(QPainter& p, const std::vector<LoopPixel>& line, uint32_t colour, int width)
{
    if (line.size() < 2)
        return;
    QPolygon poly;
    poly.reserve(int(line.size()));
    for (const auto& pt : line)
        poly << QPoint(pt.x, pt.y);
    p.setPen(QPen(FromColorRef(colour), width));
    p.drawPolyline(poly);
}
}

TLoopPlot::TLoopPlot(QLabel* image, LoopPlotGeometry& geometry, const LoopsAnalysis::Looks& looks)
    : image(image), title(QString::fromStdString(looks.title)), colour(looks.colour), axisColour(looks.axisColour),
      titleFontSize(looks.titleFontSize), geometry(geometry)
{
}

void TLoopPlot::Draw()
{
    const int w = image->width(), h = image->height();
    if (w <= 0 || h <= 0)
        return;
    Picture shown{w, h, geometry.Origin(w, h), geometry.TickSpacing(), geometry.PenWidth(), geometry.TakeLoops(w, h)};
    // The label's pixmap tells whether the drawing is still on it (a resize clears it).
    if (lastDrawn.Shows(shown, image->pixmap().cacheKey()))
        return;
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter p(&picture);

    const LoopPixel o = shown.origin;
    const auto& t = shown.ticks;
    const QColor axis = FromColorRef(axisColour);
    // Axes, ticks and loops share the plot's pen width.
    const int pen = shown.pen;
    p.setPen(QPen(axis, pen));
    p.drawLine(0, o.y, w, o.y);
    p.drawLine(o.x, 0, o.x, h);
    p.setFont(LineHeightFont("Arial", 12));
    const int xUnit = geometry.XTickUnit(), yUnit = geometry.YTickUnit();
    const auto xLabel = [&](int x, long long value) {
        p.drawText(QRect(x - 40, o.y + 6, 80, 16), Qt::AlignHCenter | Qt::AlignTop, QString::number(value));
    };
    const auto yLabel = [&](int y, long long value) {
        p.drawText(QRect(o.x - 8 - 80, y - 8, 80, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(value));
    };
    for (int k = 1; o.x + k * t.xStep < w; ++k) {
        const int x = o.x + k * t.xStep;
        p.drawLine(x, o.y, x, o.y + 4);
        if (k % t.xLabelEvery == 0)
            xLabel(x, 1LL * k * xUnit);
    }
    for (int k = 1; o.x - k * t.xStep > 0; ++k) {
        const int x = o.x - k * t.xStep;
        p.drawLine(x, o.y, x, o.y + 4);
        if (k % t.xLabelEvery == 0)
            xLabel(x, -1LL * k * xUnit);
    }
    for (int k = 1; o.y + k * t.yStep < h; ++k) {
        const int y = o.y + k * t.yStep;
        p.drawLine(o.x, y, o.x - 4, y);
        if (k % t.yLabelEvery == 0)
            yLabel(y, -1LL * k * yUnit);
    }
    for (int k = 1; o.y - k * t.yStep > 0; ++k) {
        const int y = o.y - k * t.yStep;
        p.drawLine(o.x, y, o.x - 4, y);
        if (k % t.yLabelEvery == 0)
            yLabel(y, 1LL * k * yUnit);
    }

    p.setFont(LineHeightFont("Arial", titleFontSize));
    p.setPen(FromColorRef(colour));
    p.setClipRect(0, 0, w, 20);
    p.drawText(QRect(0, 0, w, 20), Qt::AlignLeft | Qt::AlignTop, title);
    p.setClipping(false);

    DrawPolyline(p, shown.loops.previous, LoopPlotGeometry::DimmedColour(colour), pen);
    DrawPolyline(p, shown.loops.current, colour, pen);
    p.end();
    image->setPixmap(QPixmap::fromImage(picture));
    lastDrawn.Remember(std::move(shown), image->pixmap().cacheKey());
}
