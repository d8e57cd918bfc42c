#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "analysis/LoopPlotGeometry.h"

class StudySignals;
class TIniFile;

// The three breathing loops of the loops window (Flow-Volume, Paw-Volume, Pes-Volume): each sample
// becomes one point of each, and each breath start re-zeroes the volume of the current loop. The
// geometry and looks come from the "Loop" section of the settings file, read once.
// AddSample, MarkBreathStart and SetFlowScale run on the thread that processes the samples; the
// window takes the points on the GUI thread.
class LoopsAnalysis
{
public:
    enum Plot { kFlowVolume, kPawVolume, kPesVolume, kPlotCount };
    static constexpr const char* kSettingsSection = "Loop";
    static constexpr int kStartZoom = 5;

    // What a window needs to draw a loop besides its points.
    struct Looks
    {
        std::string title;
        uint32_t colour;      // 0x00BBGGRR
        uint32_t axisColour;
        int titleFontSize;
    };

    // pointCapacity: the points each live loop keeps (the programs keep the buffers' own).
    explicit LoopsAnalysis(const TIniFile& settings, uint32_t pointCapacity = TDataBuffer::kCapacity);

    // Review program: the loops read the study's volume against its flow, Paw and Pes between the
    // bounds of the shown breath; AddSample and MarkBreathStart change nothing from then on.
    void UseStudySignals(StudySignals& signals);
    // Starts of the breath before the shown one, the shown one and the one after (the shown
    // start where there is none). GUI thread.
    void SetLoopBounds(uint32_t previousStart, uint32_t shownStart, uint32_t nextStart);

    void AddSample(int volume, int flow, int paw, int pes);
    void MarkBreathStart(int offset, unsigned onsetAge);
    void SetFlowScale(double scale);

    LoopPlotGeometry& Geometry(Plot plot) { return *geometry[plot]; }
    const Looks& PlotLooks(Plot plot) const { return looks[plot]; }

private:
    std::array<std::unique_ptr<LoopPlotGeometry>, kPlotCount> geometry;
    std::array<Looks, kPlotCount> looks;
};
