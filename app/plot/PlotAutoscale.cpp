/*
 * Autoscaling finds the highest and lowest drawn samples, searches for a gain divisor that fits
 * their pixel span, and moves the offset to keep them off the edges, repeating while their rows
 * change.
 */
#include "app/plot/PlotAutoscale.h"

#include <algorithm>
#include <cmath>

#include "app/plot/PlotGeometry.h"

double PlotAutoscale::PixelSpan(uint32_t s1, uint32_t s2, double d) const
{
    // The offsets cancel in the difference, so only the divisor matters.
    return std::fabs(g.Value(s1) * g.pixelsPerCount / d - g.Value(s2) * g.pixelsPerCount / d);
}

double PlotAutoscale::FindGainDivisor(uint32_t s1, uint32_t s2, int h, int limit) const
{
    // The divisor moves in quarters, with index i meaning i / 4; a divisor of 2.5 starts at index
    // 10. The first loop lowers the divisor while the span stays under h. The second loop raises
    // it from the last index tried until the span fits in h or the index reaches limit.
    int i = std::max(1, int(g.gainDivisor * 4));
    double d = g.gainDivisor;
    double span;
    do {
        d = i / 4.0;
        span = PixelSpan(s1, s2, d);
        --i;
    } while (span < h && i > 0);
    ++i;
    do {
        d = i / 4.0;
        span = PixelSpan(s1, s2, d);
        ++i;
    } while (span > h && i < limit);
    return d;
}

void PlotAutoscale::FitOffset(uint32_t s1, uint32_t s2, double d, int limit)
{
    const int h = g.Height();
    const auto row = [&](uint32_t s) { return int(h * g.zeroFraction + g.verticalOffset) - g.Value(s) * g.pixelsPerCount / d; };
    // Each loop moves the offset at least one pixel before testing: first down until s1's row is
    // clear of the top, then up until s2's row is clear of the bottom.
    do {
        ++g.verticalOffset;
    } while (row(s1) < kEdgeClearance && g.verticalOffset < limit);
    do {
        --g.verticalOffset;
    } while (row(s2) >= h - kEdgeClearance && g.verticalOffset > -limit);
}

void PlotAutoscale::AutoScale()
{
    const int h = g.Height();
    const int z = int(h * g.zeroFraction + g.verticalOffset);
    const int64_t visible = std::max<int64_t>(1, g.VisibleSampleCount());
    const int64_t n = std::min<int64_t>(g.SourceCount(), visible);
    int64_t lo;
    int64_t hi;
    if (g.IsWindowMode()) {
        lo = g.windowStart;
        hi = int64_t(g.windowStart) + n;
    } else {
        const int64_t start = g.sweepStart;
        const int64_t k = start / visible;
        // In sweep mode the range reaches back before the sweep's start: visible 1000 and start
        // 2300 give k = 2 and lo = 1600.
        lo = start - ((k + 1) * visible - start);
        hi = start + n;
    }
    lo = std::max(lo, g.FirstStored());
    hi = std::min(hi, g.EndStored());
    // No sample shown, nothing to fit: the scale stays as it is.
    if (lo >= hi)
        return;

    // The extremes a few pixels clear of both edges: the span they may take.
    const int span = std::max(1, h - 2 * kEdgeClearance - 1);
    // The samples the curve draws: each column's first one, or all of them with the envelope.
    const int step = g.DrawsEverySample() ? 1 : std::max(1, g.samplesPerPixel);
    double prevMin = 32768.0;
    double prevMax = -32768.0;
    for (int pass = 0; pass < kPasses; ++pass) {
        double mn = 32768.0;
        double mx = -32768.0;
        for (int64_t s = lo; s < hi; s += step) {
            // Rows grow downwards, so the smallest row belongs to the highest sample, which is
            // kept in top.
            const double y = std::trunc(z - g.Value(s) * g.pixelsPerCount / g.gainDivisor);
            if (y < mn) {
                mn = y;
                top = uint32_t(s);
            }
            if (y > mx) {
                mx = y;
                bottom = uint32_t(s);
            }
        }
        const double d = FindGainDivisor(top, bottom, span, kGainLimit);
        FitOffset(top, bottom, d, kOffsetLimit);
        g.gainDivisor = d;
        if (mn == prevMin && mx == prevMax)
            break;
        prevMin = mn;
        prevMax = mx;
    }
}
