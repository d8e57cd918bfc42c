/*
 * Builds one plot geometry per loop from the "Loop" settings section and hands each incoming
 * sample to all three plots. Each plot's keys are a base name plus its suffix, with defaults taken
 * from kKeys. Live samples go through MapSample. Breath starts re-zero the volume axis, which is x
 * for Flow-Volume and y for the other two. After UseStudySignals, the geometries read the study's
 * buffers instead, and SetLoopBounds picks which breaths they show.
 */
#include "analysis/LoopsAnalysis.h"

#include "analysis/TruncToInt.h"
#include "model/StudySignals.h"
#include "platform/IniFile.h"

namespace {

using Mapping = LoopPlotGeometry::Mapping;

// The per-plot defaults and fixed values; a PlotKeys entry is read only by the constructor,
// AddSample and UseStudySignals.
struct PlotKeys
{
    const char* suffix;
    uint32_t colour;
    double xZero, yZero;
    int xTickPixels, yTickPixels, xTickUnit;
    int yTickUnit;          // default, or the fixed unit when not read
    bool yTickUnitFromFile; // Flow-Volume's is fixed
    const char* title;
    double xScale, yScale;
    Mapping mapping;
};

// Indexed by the Plot enum, so the rows must stay in the order Flow-Volume, Paw-Volume,
// Pes-Volume.
constexpr PlotKeys kKeys[LoopsAnalysis::kPlotCount] = {
    {"FV", 0x80FF00, 0.2, 0.6, 25, 21, 100, -10, false, " Flow-Volume", 1.0, 2.0, Mapping::FlowVolume},
    {"PV", 0xC0C080, 0.5, 0.85, 50, 50, 10, 100, true, " Paw-Volume", 8.0, 1.0, Mapping::PressureVolume},
    {"Pes", 0x80FF80, 0.5, 0.85, 50, 50, 10, 100, true, " Pes-Volume", 8.0, 1.0, Mapping::PressureVolume},
};

} // namespace

LoopsAnalysis::LoopsAnalysis(const TIniFile& ini, uint32_t pointCapacity)
{
    constexpr const char* section = kSettingsSection;
    for (int i = 0; i < kPlotCount; ++i) {
        const PlotKeys& k = kKeys[i];
        // For example "loopXZero" with suffix "FV" reads the key "loopXZeroFV".
        const auto key = [&](const char* name) { return std::string(name) + k.suffix; };
        const LoopPlotGeometry::Settings s{
            ini.ReadFloat(section, key("loopXZero"), k.xZero),
            ini.ReadFloat(section, key("loopYZero"), k.yZero),
            ini.ReadInteger(section, key("loopXMarkPix"), k.xTickPixels),
            ini.ReadInteger(section, key("loopYMarkPix"), k.yTickPixels),
            ini.ReadInteger(section, key("loopXMarkUnit"), k.xTickUnit),
            k.yTickUnitFromFile ? ini.ReadInteger(section, key("loopYMarkUnit"), k.yTickUnit) : k.yTickUnit,
            k.xScale,
            k.yScale};
        // The scales are fixed from kKeys and not read from the file.
        geometry[size_t(i)] = std::make_unique<LoopPlotGeometry>(s, pointCapacity);
        // Every plot starts at zoom kStartZoom, so counts are divided by 5 when placed.
        geometry[size_t(i)]->SetZoom(kStartZoom);
        // The axis colour and font size are read from keys without a suffix, so all three plots
        // share them.
        looks[size_t(i)] = {ini.ReadString(section, key("loopTitle"), k.title),
                            uint32_t(ini.ReadInteger(section, key("loopColor"), int(k.colour))),
                            uint32_t(ini.ReadInteger(section, "loopColorAxis", 0x464646)),
                            ini.ReadInteger(section, "loopFontSize", 16)};
    }
}

void LoopsAnalysis::UseStudySignals(StudySignals& signals)
{
    // Second signals in kKeys order, so each pairs with its plot's mapping.
    const TDataBuffer* second[kPlotCount] = {signals.GetFlowBuffer(), signals.GetPawBuffer(), signals.GetPesBuffer()};
    for (int i = 0; i < kPlotCount; ++i)
        geometry[size_t(i)]->UseStudySamples(signals.GetVolumeBuffer(), second[i], kKeys[i].mapping);
}

void LoopsAnalysis::SetLoopBounds(uint32_t previousStart, uint32_t shownStart, uint32_t nextStart)
{
    for (auto& g : geometry)
        g->SetBounds(previousStart, shownStart, nextStart);
}

void LoopsAnalysis::AddSample(int volume, int flow, int paw, int pes)
{
    const int signals[kPlotCount] = {flow, paw, pes};
    for (int i = 0; i < kPlotCount; ++i) {
        const LoopPixel p = LoopPlotGeometry::MapSample(kKeys[i].mapping, volume, signals[i]);
        geometry[size_t(i)]->AddPoint(p.x, p.y);
    }
}

void LoopsAnalysis::MarkBreathStart(int offset, unsigned onsetAge)
{
    // Flow-Volume's x is 500 - volume, so subtracting the volume offset means subtracting its
    // negation from x.
    geometry[kFlowVolume]->MarkBreathStart(-offset, onsetAge, true);
    geometry[kPawVolume]->MarkBreathStart(offset, onsetAge, false);
    geometry[kPesVolume]->MarkBreathStart(offset, onsetAge, false);
}

// Only the Flow-Volume y scale changes; its y pixels per count are recomputed inside SetScale.
void LoopsAnalysis::SetFlowScale(double scale) { geometry[kFlowVolume]->SetScale(TruncToInt(scale)); }
