#pragma once
#include <QFontMetrics>
#include <QPainter>
#include <cstdint>

// The axes of the analysis windows' curve plots.

// A value range mapped onto the rows top .. bottom (a range of no width is taken as 0 .. 50).
struct AxisArea
{
    int top, bottom, min, max;
    double Y(double v) const;
};

// Both axes are drawn with the window's line width (whole pixels).

// How far apart the labels of a vertical axis drawn in the metrics' font must stand to be written:
// more than 10 pixels, and more than the font's line, so that the numbers stand clearly apart.
int AxisLabelGap(const QFontMetrics& metrics);

// Vertical value axis at x = 50 with a tick every step and labels in units of divisor, thinned so
// labels keep apart; step and divisor are taken as at least 1.
void DrawValueAxis(QPainter& g, const AxisArea& area, int step, int divisor, int fontHeight, uint32_t colour,
                   int penWidth);
// Time axis from left to right at row y with a tick per second of a window of windowCount points
// (0 counts as 512).
void DrawTimeAxis(QPainter& g, int left, int right, int y, double windowCount, uint32_t colour, int penWidth);
