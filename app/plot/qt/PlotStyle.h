#pragma once
#include <QString>
#include <cstdint>

#include "app/plot/StripIndex.h"

using TColor = uint32_t;  // 0x00BBGGRR

// The curve area's background, on which the texts over the curve stand too.
constexpr TColor kCurveAreaBackground = 0x000000;

// How one strip looks, shared by its painting parts. The kind, not the title, says which signal the
// strip shows: the title is the user's and may be renamed in the settings file.
struct TPlotStyle
{
    StripIndex kind;
    QString title;
    TColor curveColour;
    TColor axisColour;
    int shortTick;
    int longTick;
    int cursorFontHeight;
    TColor cursorTextColour;
    TColor cursorLineColour;
    int timeAxisStrip;      // this strip carries the time texts
    int fillToZeroLine;     // 1: fills and their baseline use the zero row, 0: the bottom edge
    double penWidth = 1.0;
    int fillMode = 0;       // 0 polyline, 1 a vertical stroke per column
    int titleFontHeight = 12;
    int numberFontHeight = 12;
    bool timeFormatHms = false;
};
