#include "analysis/LoopPlotGeometry.h"

#include <algorithm>
#include <cmath>

#include "analysis/TruncToInt.h"

namespace {
// A tick unit or scale of 0 read from the settings would divide by zero: that axis collapses.
double PixelsPerCount(int tickPixels, double tickUnit, double scale)
{
    const double d = tickUnit * scale;
    return d != 0 ? tickPixels / d : 0.0;
}
}

LoopPlotGeometry::LoopPlotGeometry(const Settings& s, uint32_t pointCapacity)
    : settings(s),
      xPerCount(PixelsPerCount(s.xTickPixels, s.xTickUnit, s.xScale)),
      yPerCount(PixelsPerCount(s.yTickPixels, s.yTickUnit, s.yScale)),
      xPoints(std::make_unique<TDataBuffer>(nullptr, pointCapacity)),
      yPoints(std::make_unique<TDataBuffer>(nullptr, pointCapacity))
{
}

void LoopPlotGeometry::UseStudySamples(const TDataBuffer* volume, const TDataBuffer* signal, Mapping m)
{
    std::lock_guard g(lock);
    studyVolume = volume;
    studySignal = signal;
    mapping = m;
}

void LoopPlotGeometry::SetBounds(uint32_t previous, uint32_t shown, uint32_t next)
{
    std::lock_guard g(lock);
    previousStart = previous;
    shownStart = shown;
    nextStart = next;
}

void LoopPlotGeometry::AddPoint(int x, int y)
{
    std::lock_guard g(lock);
    if (studyVolume)
        return;
    xPoints->Add(x);
    yPoints->Add(y);
    ++currentOnsetAge;
    ++previousOnsetAge;
}

void LoopPlotGeometry::MarkBreathStart(int offset, unsigned onsetAge, bool inX)
{
    std::lock_guard g(lock);
    if (studyVolume)
        return;
    (inX ? xPoints : yPoints)->SubtractFromLast(offset, previousOnsetAge);
    previousOnsetAge = currentOnsetAge;
    currentOnsetAge = onsetAge;
}

void LoopPlotGeometry::SetScale(int s)
{
    std::lock_guard g(lock);
    settings.yScale = s;
    yPerCount = PixelsPerCount(settings.yTickPixels, settings.yTickUnit, s);
}

void LoopPlotGeometry::SetZoom(int z)
{
    std::lock_guard g(lock);
    if (z > 0)
        zoom = z;
}

int LoopPlotGeometry::GetZoom() const
{
    std::lock_guard g(lock);
    return zoom;
}

void LoopPlotGeometry::SetPenWidth(double w)
{
    std::lock_guard g(lock);
    penWidth = w;
}

int LoopPlotGeometry::PenWidth() const
{
    std::lock_guard g(lock);
    return TruncToInt(penWidth);
}

LoopPlotGeometry::Scales LoopPlotGeometry::CurrentScales() const
{
    std::lock_guard g(lock);
    return {zoom, xPerCount, yPerCount};
}

LoopPixel LoopPlotGeometry::Origin(int width, int height) const
{
    return {TruncToInt(width * settings.xZero), TruncToInt(height * settings.yZero)};
}

LoopPixel LoopPlotGeometry::Place(int x, int y, int width, int height, const Scales& s) const
{
    const LoopPixel o = Origin(width, height);
    return {TruncToInt(x * s.xPerCount / s.zoom + o.x), TruncToInt(o.y - y * s.yPerCount / s.zoom)};
}

LoopPixel LoopPlotGeometry::ToPixel(int x, int y, int width, int height) const
{
    return Place(x, y, width, height, CurrentScales());
}

LoopPlotGeometry::Ticks LoopPlotGeometry::TickSpacing() const
{
    const int z = GetZoom();
    const int xt = std::max(1, settings.xTickPixels / z);
    const int yt = std::max(1, settings.yTickPixels / z);
    return {xt, yt, std::max(1, (xt + 33) / xt), std::max(1, (yt + 21) / yt)};
}

LoopPlotGeometry::AxisMarks LoopPlotGeometry::Marks(int width, int height, const LabelMetrics& metrics,
                                                    int titleWidth, int titleHeight) const
{
    AxisMarks marks;
    const LoopPixel o = Origin(width, height);
    const Ticks t = TickSpacing();
    const int h = metrics.height;
    const auto whole = [&](const AxisLabel& l) {
        const bool inside = l.left >= 0 && l.top >= 0 && l.left + l.width <= width && l.top + l.height <= height;
        const bool onTitle = l.left < titleWidth && l.top < titleHeight;
        return inside && !onTitle;
    };
    // A tick runs from its axis 4 pixels down (x) or left (y); one that would reach into the title is
    // left out with its label.
    const auto clearOfTitle = [&](int left, int top, int right, int bottom) {
        return left >= titleWidth || top >= titleHeight || right < 0 || bottom < 0;
    };
    const auto label = [&](long long value, int left, int top, int w) {
        const AxisLabel l{value, left, top, w, h};
        if (whole(l))
            marks.labels.push_back(l);
    };
    // Centred on the tick, 6 rows below the axis.
    const auto xLabel = [&](int x, long long value) {
        const int w = metrics.width(value);
        label(value, x - w / 2, o.y + 6, w);
    };
    // Ending 8 columns left of the axis, centred on the tick.
    const auto yLabel = [&](int y, long long value) {
        const int w = metrics.width(value);
        label(value, o.x - 8 - w, y - h / 2, w);
    };
    // One axis's ticks from the origin in steps either way while inside the picture (0 .. end),
    // every `every`-th labelled with its value.
    const auto axis = [](int origin, int step, int end, int every, long long unit, std::vector<int>& ticks,
                         const auto& labelAt, const auto& tickClear) {
        for (const int direction : {1, -1})
            for (int k = 1;; ++k) {
                const int at = origin + direction * k * step;
                if (direction > 0 ? at >= end : at <= 0)
                    break;
                if (!tickClear(at))
                    continue;
                ticks.push_back(at);
                if (k % every == 0)
                    labelAt(at, direction * k * unit);
            }
    };
    axis(o.x, t.xStep, width, t.xLabelEvery, settings.xTickUnit, marks.xTicks, xLabel,
         [&](int x) { return clearOfTitle(x, o.y, x, o.y + 4); });
    // Rows grow downwards, values upwards.
    axis(o.y, t.yStep, height, t.yLabelEvery, -1LL * settings.yTickUnit, marks.yTicks, yLabel,
         [&](int y) { return clearOfTitle(o.x - 4, y, o.x, y); });
    return marks;
}

// Points from fromAge down to toAge (0 = newest), only those stored; called with the lock held.
std::vector<LoopPixel> LoopPlotGeometry::Polyline(int64_t fromAge, int64_t toAge, int width,
                                                  int height, const Scales& s) const
{
    std::vector<LoopPixel> line;
    const int64_t stored = int64_t(xPoints->RawCount());
    fromAge = std::min(fromAge, stored - 1);
    if (fromAge - toAge < 0 || fromAge - toAge >= kLongestLoop)
        return line;
    line.reserve(static_cast<size_t>(fromAge - toAge + 1));
    for (int64_t a = fromAge; a >= toAge; --a) {
        const auto age = static_cast<uint32_t>(a);
        line.push_back(Place(xPoints->GetBack(age), yPoints->GetBack(age), width, height, s));
    }
    return line;
}

// Samples from index `from` down to `to`, only those stored; called with the lock held. The
// samples are mapped as AddPoint receives them, so both programs draw a loop alike.
std::vector<LoopPixel> LoopPlotGeometry::StudyPolyline(int64_t from, int64_t to, int width, int height,
                                                       const Scales& s) const
{
    std::vector<LoopPixel> line;
    const int64_t stored = std::min<int64_t>(studyVolume->GetCount(), studySignal->GetCount());
    from = std::min(from, stored - 1);
    if (from < to)
        return line;
    line.reserve(static_cast<size_t>(from - to + 1));
    for (int64_t i = from; i >= to; --i) {
        const LoopPixel p = MapSample(mapping, studyVolume->GetAt(static_cast<uint32_t>(i)),
                                      studySignal->GetAt(static_cast<uint32_t>(i)));
        line.push_back(Place(p.x, p.y, width, height, s));
    }
    return line;
}

LoopPlotGeometry::Loops LoopPlotGeometry::TakeLoops(int width, int height) const
{
    std::lock_guard g(lock);
    const Scales s{zoom, xPerCount, yPerCount};
    // Own points by age (0 the newest), or the study's by absolute index: the previous loop runs
    // from the previous breath's end down to one past its start bound, the current one likewise.
    const bool study = studyVolume != nullptr;
    const int64_t previousFrom = study ? shownStart : previousOnsetAge;
    const int64_t previousBound = study ? previousStart : currentOnsetAge;
    const int64_t currentFrom = study ? nextStart : currentOnsetAge;
    const int64_t currentBound = study ? shownStart : endAge;
    const auto line = [&](int64_t from, int64_t bound) {
        return study ? StudyPolyline(from, bound + 1, width, height, s) : Polyline(from, bound + 1, width, height, s);
    };
    Loops loops;
    if (previousFrom - previousBound < kLongestLoop)
        loops.previous = line(previousFrom, previousBound);
    if (currentFrom - currentBound < kLongestLoop)
        loops.current = line(currentFrom, currentBound);
    return loops;
}
