#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "model/TDataBuffer.h"

// Pieces shared by the windows that draw signal stretches straight from the study's buffers.

struct PixelPoint
{
    int x, y;
    bool operator==(const PixelPoint&) const = default;
};

// The absolute indices GetAt reads real samples at: first .. last (none when last < first). The
// slot at the offset itself is never written before the first halving, so it is left out.
struct StoredSamples
{
    int64_t first = 1, last = 0;

    static StoredSamples Of(const TDataBuffer& buffer)
    {
        return {int64_t(buffer.Offset()) + 1, int64_t(buffer.GetCount()) - 1};
    }
    bool Empty() const { return last < first; }
    bool Contains(int64_t i) const { return i >= first && i <= last; }
    // Into first .. last; an empty buffer gives first.
    int64_t Clamp(int64_t i) const { return Empty() ? first : std::clamp(i, first, last); }
};

// The three curves of a manoeuvre picture, each drawn in stretches: dim before and after the
// manoeuvre, bright during it.
enum SignalCurve
{
    kPesCurve,
    kPawCurve,
    kPtranspCurve,
    kSignalCurves
};
struct CurveSegment
{
    std::vector<PixelPoint> points;
    bool half;
    bool operator==(const CurveSegment&) const = default;
};
using SignalCurves = std::array<std::vector<CurveSegment>, kSignalCurves>;

// Each channel halved: the dim colour of the stretches around a manoeuvre (0x00BBGGRR).
inline uint32_t HalfColour(uint32_t colour) { return (colour >> 1) & 0x7F7F7F; }

// One stretch of a curve at one column per `step` samples: the samples from, from + step, ... up
// to `to` (inclusive) go to the columns column + 1, column + 2, ...; with penAtColumn the stretch
// also begins at `column` itself with the first sample's value. The stretch stops at the newest
// stored sample and at column `right`; samples before the first stored one keep their columns but
// are not drawn.
struct TracedStretch
{
    std::vector<PixelPoint> points;
    int64_t last;   // the last sample drawn; `from` when none was
    int column;     // the column the stretch ended at
};

template <class Y>
TracedStretch TraceStretch(const TDataBuffer& buffer, int64_t from, int64_t to, int step, int column, int right,
                           bool penAtColumn, Y y)
{
    const StoredSamples stored = StoredSamples::Of(buffer);
    step = std::max(step, 1);
    TracedStretch t{{}, from, column};
    if (penAtColumn && stored.Contains(from) && column <= right)
        t.points.push_back({column, y(buffer.GetAt(uint32_t(from)))});
    int x = column;
    for (int64_t i = from; i <= to && i <= stored.last && x + 1 <= right; i += step) {
        t.column = ++x;
        if (i < stored.first)
            continue;
        t.points.push_back({x, y(buffer.GetAt(uint32_t(i)))});
        t.last = i;
    }
    return t;
}
