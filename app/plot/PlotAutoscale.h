#pragma once
#include <cstdint>

struct PlotGeometry;

// Fits the gain divisor and the vertical offset of a strip to the samples it shows, so that every
// one of them is drawn inside the picture, the highest and the lowest a few pixels clear of its
// edges: a plateau on the edge would not be seen.
class PlotAutoscale
{
public:
    static constexpr int kPasses = 474;
    static constexpr int kGainLimit = 70;     // gain indexes stay below it
    static constexpr int kOffsetLimit = 200;  // pixels either way
    // The rows the extremes keep from the picture's top and bottom edges: at least this many less
    // one (the offset moves by whole pixels, the rows are truncated).
    static constexpr int kEdgeClearance = 4;

    explicit PlotAutoscale(PlotGeometry& geometry) : g(geometry) {}

    void AutoScale();
    uint32_t TopSample() const { return top; }
    uint32_t BottomSample() const { return bottom; }

    // Pixel distance between the rows of two samples at divisor d.
    double PixelSpan(uint32_t s1, uint32_t s2, double d) const;
    // The divisor that brings the span of s1 and s2 just within h pixels, searched by gain index.
    double FindGainDivisor(uint32_t s1, uint32_t s2, int h, int limit) const;
    // Moves the offset until s1 is not above the rows clear of the top edge and s2 not below those
    // clear of the bottom edge, within ±limit.
    void FitOffset(uint32_t s1, uint32_t s2, double d, int limit);

private:
    PlotGeometry& g;
    uint32_t top = 0;
    uint32_t bottom = 0;
};
