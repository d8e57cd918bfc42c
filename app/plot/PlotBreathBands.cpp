#include "app/plot/PlotBreathBands.h"

#include <algorithm>

BreathBand BandOf(const PlotGeometry& g, int64_t start, int64_t endOfInspiration, int64_t nextStart, bool selected,
                  bool marked)
{
    const int64_t ws = g.windowStart;
    const int64_t spp = g.samplesPerPixel;
    const int margin = g.leftMargin;
    const int right = std::max(margin, g.Width());
    // Columns in signed arithmetic, kept to the picture: no edge wraps round or runs off.
    const auto column = [&](int64_t s) { return int(std::clamp<int64_t>((s - ws) / spp + margin, margin, right)); };

    BreathBand band{};
    band.expiration = selected ? kSelectedBandColour : 0x000000;
    if (marked)
        band.expiration += kMarkedBandTint;
    band.inspiration = band.expiration + kInspirationBandTint;
    band.x1 = start >= ws ? column(start) : margin;
    band.xn = std::max(band.x1, column(nextStart));
    int xi;
    if (endOfInspiration <= start)
        xi = band.x1;  // no end of inspiration found: expiration only
    else if (start >= ws)
        xi = int(std::clamp<int64_t>((endOfInspiration - start) / spp + band.x1, margin, right));
    else
        xi = endOfInspiration >= ws ? column(endOfInspiration) : margin;
    // An end of inspiration past the next breath's start stays inside this breath.
    band.xi = std::clamp(xi, band.x1, band.xn);
    return band;
}
