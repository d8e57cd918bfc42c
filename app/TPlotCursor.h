#pragma once

// One vertical measurement cursor of a curve plot.
struct TPlotCursor
{
    int x = -1;                 // column; -1 = not placed
    int dragging = 0;           // follows mouse moves
    int sampleIndex = -1;       // absolute sample index; -1 = none
    bool sampleIndexValid = false;
};
