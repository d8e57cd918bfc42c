#pragma once
#include <QImage>
#include <QString>

#include "app/plot/qt/PlotStyle.h"

struct PlotGeometry;

// The area left of a strip's curve: the rotated title, the axis line, ticks and numbers.
class TPlotYAxis
{
public:
    TPlotYAxis(const PlotGeometry& geometry, const TPlotStyle& style) : g(geometry), style(style) {}

    // The axis is redrawn on nearly every tick but changes rarely: it is painted once into a picture
    // of its own and copied while nothing it depends on has changed.
    void Draw(QImage& target);

private:
    struct Key
    {
        int width, height, leftMargin, offset, titleFont, numberFont;
        double zeroFraction, gainDivisor, penWidth;
        int tickSpacing, tickStep, shortTick;
        TColor axisColour, curveColour;
        QString title;
        bool operator==(const Key&) const = default;
    };
    void Paint(QImage& picture) const;

    const PlotGeometry& g;
    const TPlotStyle& style;
    Key key{};
    QImage picture;
};
