#include "app/plot/PlotGeometry.h"

#include <algorithm>

PlotGeometry::PlotGeometry(const PlotArea& area_, const PlotSampleSource* source_, int tickSpacing_,
                           int tickStep_, double signalScale_, int leftMargin_, double zeroFraction_)
    : area(&area_), source(source_), tickSpacing(tickSpacing_), tickStep(tickStep_), leftMargin(leftMargin_),
      zeroFraction(zeroFraction_)
{
    SetSignalScale(signalScale_);
    UpdateSampleCount();
}

void PlotGeometry::SetSignalScale(double countsPerUnit)
{
    // A monitor that announces no scale must not turn the plot into a division by zero.
    signalScale = countsPerUnit > 0.0 ? countsPerUnit : 1.0;
    pixelsPerCount = double(tickSpacing) / (double(std::max(1, tickStep)) * signalScale);
}

void PlotGeometry::SetGainIndex(int n)
{
    if (n >= 1)
        gainDivisor = n / 4.0;
}

void PlotGeometry::SetTimeScale(int index)
{
    if (index >= 0)
        samplesPerPixel = 1 << std::min(index, 20);
}

void PlotGeometry::ResetScale()
{
    verticalOffset = 0;
    gainDivisor = 4.0;
}

// The left margin stays: it is the one the window's height gives, and the axis numbers need it.
void PlotGeometry::Reset()
{
    sweepX = 0;
    sweepStart = 0;
    sampleCount = 0;
}

int PlotGeometry::ZeroRow() const { return int(Height() * zeroFraction + verticalOffset); }

int PlotGeometry::SampleToPixelY(double rawValue) const
{
    const double y = ZeroRow() - rawValue * pixelsPerCount / gainDivisor;
    return int(std::clamp(y, -1.0e6, 1.0e6));
}

int64_t PlotGeometry::FirstStored() const { return source ? int64_t(source->Offset()) : 0; }

int64_t PlotGeometry::EndStored() const
{
    if (!source)
        return 0;
    return std::min<int64_t>(sampleCount, source->Count());
}

double PlotGeometry::Value(int64_t s) const { return Stored(s) ? double(source->ValueAt(uint32_t(s))) : 0.0; }

uint32_t PlotGeometry::VisibleSampleCount() const
{
    return uint32_t(std::max(0, Width() - leftMargin)) * uint32_t(samplesPerPixel);
}

uint32_t PlotGeometry::PixelToSample(int x) const
{
    if (x < 0)
        return 0;
    const int64_t spp = samplesPerPixel;
    if (x < sweepX)
        return uint32_t(std::max<int64_t>(0, int64_t(sweepStart) + (x - leftMargin) * spp));
    if (x < sweepX + kGap)
        return 0;
    const int64_t back = int64_t(Width() - x) * spp;
    if (back >= int64_t(sweepStart))
        return 0;
    return uint32_t(int64_t(sweepStart) - back);
}

double PlotGeometry::ValueAtPixel(int x) const
{
    if (IsWindowMode())
        return Value(WindowPixelToSample(x));
    if (x < 0 || (x >= sweepX && x < sweepX + kGap))
        return 0.0;
    // Columns of the older sweep before the first sample hold no value.
    if (x >= sweepX + kGap && int64_t(Width() - x) * samplesPerPixel >= int64_t(sweepStart))
        return 0.0;
    return Value(PixelToSample(x));
}

uint32_t PlotGeometry::WindowPixelToSample(int x) const
{
    // A column on the y axis is the window's first sample, never one the window does not show.
    x = std::max(x, leftMargin);
    return uint32_t(int64_t(x - leftMargin) * samplesPerPixel + windowStart);
}

int PlotGeometry::WindowSampleToPixel(uint32_t s) const
{
    if (s < windowStart)
        return leftMargin;
    return int((s - windowStart) / uint32_t(samplesPerPixel)) + leftMargin;
}

uint32_t PlotGeometry::XToSample(int x) const { return IsWindowMode() ? WindowPixelToSample(x) : PixelToSample(x); }
