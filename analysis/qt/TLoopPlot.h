#pragma once
#include <QString>
#include <cstdint>

#include "analysis/LoopPlotGeometry.h"

class QLabel;

// One breathing loop drawn on an image label: axes through the origin, title, the current loop in
// the plot colour and the previous one dimmed. The point operations are safe on the processing
// thread; Draw runs on the GUI thread.
class TLoopPlot
{
public:
    TLoopPlot(QLabel* image, QString title, uint32_t colour, const LoopPlotGeometry::Settings& s,
              int titleFontSize, uint32_t axisColour);

    void AddPoint(int x, int y) { geometry.AddPoint(x, y); }
    void MarkBreathStart(int offset, unsigned onsetAge, bool inX) { geometry.MarkBreathStart(offset, onsetAge, inX); }
    void SetScale(int s) { geometry.SetScale(s); }
    void SetZoom(int z) { geometry.SetZoom(z); }
    int GetZoom() const { return geometry.GetZoom(); }
    void SetPenWidth(double w) { geometry.SetPenWidth(w); }
    void Draw();

private:
    QLabel* image;
    QString title;
    uint32_t colour;
    uint32_t axisColour;
    int titleFontSize;
    LoopPlotGeometry geometry;
};
