#include "analysis/CampbellDiagramFrame.h"

#include <algorithm>

#include "analysis/TruncToInt.h"

namespace {

// Pixels far outside the picture are all the same to the painter; this keeps the arithmetic small.
constexpr double kFarPixel = 1e6;

} // namespace

CampbellDiagramFrame CampbellDiagramFrame::For(int width, int height, int resultsTop, int numbersHeight,
                                               int pressureScale, int volumeScale)
{
    CampbellDiagramFrame f;
    f.left = 5;
    f.right = width - 5;
    f.top = 5;
    // The frame of a picture without results reaches 50 rows from its bottom; the results push it up.
    f.bottom = std::max(f.top + 1, std::min(height - 50, resultsTop - kResultsGap - numbersHeight - kTickLength));
    f.sx = double(f.right - f.left) / ((kHighestPressure - kLowestPressure) * pressureScale);
    f.sy = double(f.bottom - f.top) / (kHighestVolume * volumeScale);
    f.x0 = TruncToInt(f.left - kLowestPressure * pressureScale * f.sx);
    f.y0 = TruncToInt(f.top + kHighestVolume * volumeScale * f.sy);
    return f;
}

int CampbellDiagramFrame::X(double pressure) const { return TruncToInt(std::clamp(x0 + pressure * sx, -kFarPixel, kFarPixel)); }

int CampbellDiagramFrame::Y(double volume) const { return TruncToInt(std::clamp(y0 - volume * sy, -kFarPixel, kFarPixel)); }
