#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "model/TDataBuffer.h"

struct LoopPixel
{
    int x;
    int y;
    bool operator==(const LoopPixel&) const = default;
};

// The points, onset ages and scales of one loop plot, and where they land on an image.
// AddPoint and MarkBreathStart run on the thread that processes the samples, the scale may be set
// from the frame parser, and TakeLoops runs on the GUI thread: one mutex keeps them apart, and it is
// held while the points are read and placed, never while painting.
class LoopPlotGeometry
{
public:
    static constexpr int64_t kLongestLoop = 76800; // 5 minutes of samples

    struct Settings
    {
        double xZero, yZero;
        int xTickPixels, yTickPixels;
        int xTickUnit, yTickUnit;
        double xScale, yScale;
    };

    struct Ticks
    {
        int xStep, yStep;             // pixels between two ticks
        int xLabelEvery, yLabelEvery; // a label at every n-th tick
        bool operator==(const Ticks&) const = default;
    };

    // What the axes carry besides their lines: ticks (each where it meets its axis) and labels (each
    // its value and the box of its text, left..left + width - 1, top..top + height - 1).
    struct AxisLabel
    {
        long long value;
        int left, top, width, height;
        bool operator==(const AxisLabel&) const = default;
    };
    struct AxisMarks
    {
        std::vector<int> xTicks, yTicks; // columns on the x axis, rows on the y axis
        std::vector<AxisLabel> labels;
        bool operator==(const AxisMarks&) const = default;
    };
    // A label's text measured: its width for a value, one line's height for all.
    struct LabelMetrics
    {
        std::function<int(long long)> width;
        int height;
    };

    struct Loops
    {
        std::vector<LoopPixel> previous, current;
        bool operator==(const Loops&) const = default;
    };

    // How a sample becomes a point of the loop, live and from a study alike.
    enum class Mapping
    {
        FlowVolume,     // (500 - volume, -flow)
        PressureVolume, // (pressure, volume)
    };
    static LoopPixel MapSample(Mapping mapping, int volume, int signal)
    {
        return mapping == Mapping::FlowVolume ? LoopPixel{500 - volume, -signal} : LoopPixel{signal, volume};
    }

    // pointCapacity: the points the live loop keeps (the programs keep the buffers' own).
    explicit LoopPlotGeometry(const Settings& s, uint32_t pointCapacity = TDataBuffer::kCapacity);

    // Review program: the loop reads the study's volume and second signal by absolute sample
    // index between the bounds of the shown breath; AddPoint and MarkBreathStart then do nothing.
    // The buffers outlive the geometry.
    void UseStudySamples(const TDataBuffer* volume, const TDataBuffer* signal, Mapping mapping);
    // Starts of the previous, the shown and the next breath (absolute sample indices).
    void SetBounds(uint32_t previousStart, uint32_t shownStart, uint32_t nextStart);

    void AddPoint(int x, int y);
    void MarkBreathStart(int offset, unsigned onsetAge, bool inX);
    void SetScale(int s);
    void SetZoom(int z);
    int GetZoom() const;
    void SetPenWidth(double w);
    int PenWidth() const;

    LoopPixel Origin(int width, int height) const;
    LoopPixel ToPixel(int x, int y, int width, int height) const;
    Ticks TickSpacing() const;
    // The ticks and labels of a picture of width x height whose title takes the box titleWidth x
    // titleHeight at its top left: a label is written only where it lies whole inside the picture
    // and clear of the title, and a tick only where it keeps off the title.
    AxisMarks Marks(int width, int height, const LabelMetrics& metrics, int titleWidth, int titleHeight) const;
    Loops TakeLoops(int width, int height) const;

    int XTickUnit() const { return settings.xTickUnit; }
    int YTickUnit() const { return settings.yTickUnit; }

    // The whole colour value halved, as the dimmed previous loop.
    static uint32_t DimmedColour(uint32_t colour) { return colour / 2; }

private:
    struct Scales
    {
        int zoom;
        double xPerCount, yPerCount;
    };
    Scales CurrentScales() const;
    LoopPixel Place(int x, int y, int width, int height, const Scales& s) const;
    std::vector<LoopPixel> Polyline(int64_t fromAge, int64_t toAge, int width, int height,
                                    const Scales& s) const;
    std::vector<LoopPixel> StudyPolyline(int64_t from, int64_t to, int width, int height, const Scales& s) const;

    Settings settings;
    mutable std::mutex lock;
    int zoom = 1;
    double xPerCount, yPerCount;
    double penWidth = 1.0;
    std::unique_ptr<TDataBuffer> xPoints, yPoints;
    unsigned currentOnsetAge = 0;
    unsigned previousOnsetAge = 1;
    unsigned endAge = 0;

    const TDataBuffer* studyVolume = nullptr;
    const TDataBuffer* studySignal = nullptr;
    Mapping mapping = Mapping::PressureVolume;
    uint32_t previousStart = 0, shownStart = 0, nextStart = 0;
};
