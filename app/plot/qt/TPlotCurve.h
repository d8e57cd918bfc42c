#pragma once
#include <cstdint>

#include "app/plot/qt/PlotStyle.h"

class QPainter;
struct PlotGeometry;

// The curve area of a strip: the black background, the time axis along the zero line and the
// curve, one point per column, with its fill and, at coarse time scales, its envelope. In sweep
// mode the current sweep runs left of a gap and the previous one right of it.
class TPlotCurve
{
public:
    TPlotCurve(PlotGeometry& geometry, const TPlotStyle& style) : g(geometry), style(style) {}

    void BeginPass(QPainter& p) const;
    void FillCurveArea(QPainter& p, int a, int b) const;  // columns a .. b - 1
    void DrawTimeAxis(QPainter& p, int a, int b) const;   // limited to columns a .. b
    void DrawCurve(QPainter& p);
    void DrawCurveColumns(QPainter& p, int a, int b);

private:
    int DrawNewPart(QPainter& p, int x, int64_t s, int limit);
    void DrawOlderSweep(QPainter& p, int x, int64_t s, int lowColumn) const;
    TColor EnvelopeColour() const;

    PlotGeometry& g;
    const TPlotStyle& style;
};
