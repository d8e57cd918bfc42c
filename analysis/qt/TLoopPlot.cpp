/*
 * Draws one loop plot onto its image label as a fresh black picture: axes crossing at the
 * geometry's origin, tick marks and number labels placed by the geometry, a clipped title, then
 * the previous loop dimmed under the current one. Draw first gathers everything the picture
 * depends on into a Picture and skips all painting when lastDrawn says the label still shows that
 * same picture. After painting, it remembers the Picture with the new pixmap's cache key. The
 * geometry supplies origin, ticks, pen width and loops, and TakeLoops is called on each Draw with
 * a non-empty label.
 */
#include "analysis/qt/TLoopPlot.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <algorithm>

#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"

namespace {
void DrawPolyline(QPainter& p, const std::vector<LoopPixel>& line, uint32_t colour, int width)
{
    // With fewer than two points there is no segment to draw, so an empty or single-point loop
    // leaves the picture as it is.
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
    // A label with no area draws nothing, and lastDrawn keeps the earlier drawing.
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
    const QColor axis = FromColorRef(axisColour);
    // Axes, ticks and loops share the plot's pen width.
    const int pen = shown.pen;
    p.setPen(QPen(axis, pen));
    // The axes span the whole picture through the origin, so an origin outside the label leaves
    // that axis unseen.
    p.drawLine(0, o.y, w, o.y);
    p.drawLine(o.x, 0, o.x, h);
    const QFont numbers = LineHeightFont("Arial", 12);
    const QFont titleFont = LineHeightFont("Arial", titleFontSize);
    const QFontMetrics m(numbers);
    const LoopPlotGeometry::LabelMetrics metrics{
        [&m](long long value) { return m.horizontalAdvance(QString::number(value)); }, m.height()};
    // The title is drawn clipped to the top 20 rows.
    const QFontMetrics titleMetrics(titleFont);
    // Marks gets a measure of label widths, the title's width and its height capped at the 20 rows
    // the title is clipped to.
    const LoopPlotGeometry::AxisMarks marks =
        geometry.Marks(w, h, metrics, titleMetrics.horizontalAdvance(title), std::min(20, titleMetrics.height()));
    // X ticks hang 4 pixels below the x axis, and y ticks reach 4 pixels left of the y axis.
    for (int x : marks.xTicks)
        p.drawLine(x, o.y, x, o.y + 4);
    for (int y : marks.yTicks)
        p.drawLine(o.x, y, o.x - 4, y);
    p.setFont(numbers);
    for (const LoopPlotGeometry::AxisLabel& l : marks.labels)
        p.drawText(QRect(l.left, l.top, l.width, l.height), Qt::AlignLeft | Qt::AlignTop, QString::number(l.value));

    p.setFont(titleFont);
    p.setPen(FromColorRef(colour));
    p.setClipRect(0, 0, w, 20);
    p.drawText(QRect(0, 0, w, 20), Qt::AlignLeft | Qt::AlignTop, title);
    p.setClipping(false);

    // The previous loop goes first, so the current one lies on top where they cross.
    DrawPolyline(p, shown.loops.previous, LoopPlotGeometry::DimmedColour(colour), pen);
    DrawPolyline(p, shown.loops.current, colour, pen);
    p.end();
    image->setPixmap(QPixmap::fromImage(picture));
    // The key is read from the label after setPixmap, so the next Draw compares against the pixmap
    // the label now holds.
    lastDrawn.Remember(std::move(shown), image->pixmap().cacheKey());
}
