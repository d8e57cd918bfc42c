/*
 * Draws the value and time axes of the analysis plots with QPainter. AxisArea::Y converts a value
 * to a row, and DrawValueAxis uses it for every tick, thinning labels by AxisLabelGap measured in
 * the font it has just set.
 */
#include "analysis/qt/AnalysisAxes.h"

#include <QPen>
#include <QString>
#include <algorithm>
#include <cstdlib>

#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"

namespace {

constexpr int kAxisX = 50;
constexpr int kTickLength = 3;
constexpr int kLabelGap = 10;
constexpr int kSamplesPerSecond = 256;

} // namespace

int AxisLabelGap(const QFontMetrics& metrics)
{
    return std::max(kLabelGap, metrics.height());
}

double AxisArea::Y(double v) const
{
    double lo = min, hi = max;
    if (hi == lo) {
        lo = 0;
        hi = 50;
    }
    // The mapping is linear with hi at the top. Example: top 0, bottom 100 and range 0..50 put v
    // 25 at row 50. Values outside the range land outside top..bottom.
    return top + (hi - v) * (bottom - top) / (hi - lo);
}

void DrawValueAxis(QPainter& g, const AxisArea& area, int step, int divisor, int fontHeight, uint32_t colour,
                   int penWidth)
{
    step = std::max(step, 1);
    divisor = std::max(divisor, 1);
    g.setPen(QPen(FromColorRef(colour), penWidth));
    g.setFont(LineHeightFont("Arial", fontHeight));
    const int gap = AxisLabelGap(g.fontMetrics());
    g.drawLine(kAxisX, area.top, kAxisX, area.bottom);
    const auto tick = [&](int64_t v, bool label) {
        const int y = int(area.Y(double(v)));
        g.drawLine(kAxisX, y, kAxisX - kTickLength, y);
        // Labels use integer division, which truncates: v 250 with divisor 100 reads 2.
        if (label)
            g.drawText(QRect(0, y - 5, kAxisX - kTickLength, fontHeight + 4), Qt::AlignRight | Qt::AlignTop,
                       QString::number(v / divisor));
        return y;
    };
    // Zero is always ticked and labelled. Labels then go outward separately above and below, each
    // more than gap pixels from the last label on its own side. Ticks stop strictly inside min and
    // max.
    const int zero = tick(0, true);
    int lastUp = zero, lastDown = zero;
    for (int64_t v = step; v < area.max; v += step) {
        const int y = int(area.Y(double(v)));
        const bool label = std::abs(y - lastUp) > gap;
        tick(v, label);
        if (label)
            lastUp = y;
    }
    for (int64_t v = -step; v > area.min; v -= step) {
        const int y = int(area.Y(double(v)));
        const bool label = std::abs(y - lastDown) > gap;
        tick(v, label);
        if (label)
            lastDown = y;
    }
}

void DrawTimeAxis(QPainter& g, int left, int right, int y, double windowCount, uint32_t colour, int penWidth)
{
    g.setPen(QPen(FromColorRef(colour), penWidth));
    g.drawLine(left, y, right, y);
    const double count = windowCount > 0 ? windowCount : 512;
    // This is pixels per second. Example: 512 px with 1024 points gives a tick every 128 px. Ticks
    // are never closer than one pixel.
    const double step = std::max(1.0, (right - left) * double(kSamplesPerSecond) / count);
    for (double x = left; x < right; x += step)
        g.drawLine(QPointF(x, y), QPointF(x, y + kTickLength));
}
