#pragma once
#include <cstdint>

#include "app/plot/PlotSampleSource.h"

enum class PlotDisplayMode { Sweep = 1, Window = 2 };

// The size of the picture a plot draws into. Read on every use: the widget may resize it any time.
class PlotArea
{
public:
    virtual ~PlotArea() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

// Where the samples of one strip land: columns of the sweep and of the review window, rows of raw
// values, the vertical scale, and how far the sweep has got. The painting parts share it; it draws
// nothing. Sample ranges are computed in signed arithmetic and kept to the stored samples.
struct PlotGeometry
{
    static constexpr int kGap = 50;  // blank columns between the current and the previous sweep
    // From this many samples per column on, each column also shows the extremes of its samples.
    static constexpr int kEnvelopeFrom = 16;

    PlotGeometry(const PlotArea& area, const PlotSampleSource* source, int tickSpacing, int tickStep,
                 double signalScale, int leftMargin, double zeroFraction);

    int Width() const { return area->Width(); }
    int Height() const { return area->Height(); }

    // Vertical scale.
    void SetSignalScale(double countsPerUnit);
    void SetGainIndex(int n);
    int GainIndex() const { return int(gainDivisor * 4); }
    void SetTimeScale(int index);
    void ResetScale();
    int ZeroRow() const;
    int SampleToPixelY(double rawValue) const;  // clamped far outside the picture, never overflowing

    // Samples.
    void Reset();
    void UpdateSampleCount() { sampleCount = SourceCount(); }
    uint32_t SourceCount() const { return source ? source->Count() : 0; }
    int64_t FirstStored() const;
    int64_t EndStored() const;  // the source's count, as far as the plot has taken it in
    bool Stored(int64_t s) const { return s >= FirstStored() && s < EndStored(); }
    double Value(int64_t s) const;  // 0 where nothing is stored
    int Row(int64_t s) const { return SampleToPixelY(Value(s)); }

    // Columns.
    bool IsWindowMode() const { return displayMode == PlotDisplayMode::Window; }
    uint32_t VisibleSampleCount() const;
    uint32_t PixelToSample(int x) const;  // sweep mode; 0 for the gap and before the first sample
    double ValueAtPixel(int x) const;
    uint32_t WindowPixelToSample(int x) const;
    int WindowSampleToPixel(uint32_t s) const;
    uint32_t XToSample(int x) const;  // by the display mode
    // The curve shows every sample (each column's extremes), not only each column's first one.
    bool DrawsEverySample() const { return samplesPerPixel >= kEnvelopeFrom; }

    const PlotArea* area;
    const PlotSampleSource* source;  // null: a strip without a channel
    int tickSpacing;                 // pixels between y ticks at gain divisor 1
    int tickStep;                    // value units per y tick
    double signalScale = 1.0;        // raw counts per physical unit
    double pixelsPerCount = 0.0;     // at gain divisor 1
    double gainDivisor = 1.0;
    int leftMargin;
    double zeroFraction;
    int verticalOffset = 0;
    int samplesPerPixel = 4;
    PlotDisplayMode displayMode = PlotDisplayMode::Sweep;
    uint32_t sweepStart = 0;  // sample drawn at the margin + 1 in sweep mode
    int sweepX = 0;           // last drawn column of the current sweep
    bool fullRedrawPending = true;
    uint32_t windowStart = 0;  // first sample shown in window mode
    uint32_t sampleCount = 0;
};
