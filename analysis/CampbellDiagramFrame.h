#pragma once

// Where the Campbell diagram lies in its picture: the plot frame (Pes -70 .. +20 cmH2O across,
// volume 0 .. 3000 ml upwards), its pixel scales and its origin, and diagram counts to pixels.
struct CampbellDiagramFrame
{
    static constexpr int kLowestPressure = -70, kHighestPressure = 20; // cmH2O
    static constexpr int kHighestVolume = 3000;                          // ml
    // The pressure axis's ticks and numbers below the frame's bottom, and the rows kept free
    // between its numbers and the result groups.
    static constexpr int kTickLength = 3;
    static constexpr int kResultsGap = 4;

    // A picture of width x height pixels whose result groups begin at row resultsTop, with the
    // pressure axis's numbers numbersHeight rows high: the frame takes the room above the groups,
    // so that none of them stands on the diagram, its origin or its numbers.
    static CampbellDiagramFrame For(int width, int height, int resultsTop, int numbersHeight, int pressureScale,
                                    int volumeScale);

    int X(double pressure) const; // pressure counts
    int Y(double volume) const;   // volume counts

    int left, right, top, bottom;
    double sx, sy; // pixels per pressure and per volume count
    int x0, y0;    // the origin: pressure 0, volume 0
};
