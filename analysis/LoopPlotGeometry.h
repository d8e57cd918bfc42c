#pragma once
#include <cstdint>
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
