#pragma once
#include <QString>
#include <cstdint>

#include "analysis/LoopPlotGeometry.h"
#include "analysis/LoopsAnalysis.h"
#include "analysis/qt/LastDrawnPicture.h"

class QLabel;

// One breathing loop drawn on an image label: axes through the origin, title, the current loop in
// the plot colour and the previous one dimmed. The points come from the loop's geometry, which the
// processing thread fills; Draw runs on the GUI thread.
class TLoopPlot
{
public:
    TLoopPlot(QLabel* image, LoopPlotGeometry& geometry, const LoopsAnalysis::Looks& looks);

    void SetZoom(int z) { geometry.SetZoom(z); }
    int GetZoom() const { return geometry.GetZoom(); }
    void SetPenWidth(double w) { geometry.SetPenWidth(w); }
    void Draw();

private:
    // Everything a drawing depends on besides the plot's fixed looks.
    struct Picture
    {
        int width, height;
        LoopPixel origin;
        LoopPlotGeometry::Ticks ticks;
        int pen;
        LoopPlotGeometry::Loops loops;
        bool operator==(const Picture&) const = default;
    };

    QLabel* image;
    QString title;
    uint32_t colour;
    uint32_t axisColour;
    int titleFontSize;
    LoopPlotGeometry& geometry;
    LastDrawnPicture<Picture> lastDrawn;
};
