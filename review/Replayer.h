#pragma once
#include <cstdint>
#include <vector>

#include "acquisition/ReplayState.h"
#include "acquisition/TVantrel.h"

class MonitorParser;

// One encoded frame with what the per-frame step reads of the replay state while it is parsed:
// the sample the frame belongs to (the previous one by then). Kept small: a load hands millions
// of them from one thread to the other.
struct ReplayFrame
{
    int flow, volume, paw, pes, pga, co2;
    bool frameVolume;
    uint8_t size;
    uint8_t bytes[TVantrel::kFrameSize];
};

// The replay of one recorded sample: rounds it onto whole device counts, encodes it into a monitor
// frame with the replay encoder and feeds the frame's bytes to the frame parser, so a loaded study
// runs the same per-frame path as a live monitor. Both review readers go through ReplaySample.
//
// The per-frame step takes the signal values of the replay state's previous sample while the
// frame's bytes are parsed, so each frame is held back until the next sample: the frame of sample
// k reaches the parser together with sample k as the previous one, and FinishReplay hands over the
// newest frame. The device type is announced in a frame of its own before the first sample, so no
// sample's frame is spent on the announcement.
//
// Runs on the loader thread only, except in a split replay: between BeginSplit and EndSplit one
// thread encodes (ReplaySample, FinishReplay, CollectInto) and another parses (Feed), each on
// its own members; the frames pass between them in the order they were encoded.
class Replayer
{
public:
    // Scales of a loaded study, counts per l/min and per cmH2O.
    static constexpr double kLoadedStudyScale = 16.0;

    // state: shared with the review per-frame step, which reads it while a frame is parsed.
    Replayer(MonitorParser& parser, TVantrel& encoder, ReplayState& state);

    void SetScales(double flowScale, double pressureScale);
    double GetFlowScale() const { return flowScale; }
    double GetPressureScale() const { return pressureScale; }

    // Physical units: l/min, ml, cmH2O, CO2 unit. A NaN volume is none: the sample then takes the
    // volume its frame carries, the encoder's integral of the flow. A value beyond the device-count
    // range is held at its limit.
    void ReplaySample(double flow, double volume, double paw, double pes, double pga, double co2);
    // Whether every value of a sample, at the scales in force, lies within the device-count range,
    // so that ReplaySample replays it as it is (a NaN volume, none, counts as within).
    bool Carries(double flow, double volume, double paw, double pes, double pga, double co2) const;
    // Delivers the frame still held back: the per-frame step has then taken every sample given.
    // Readers call it at the end of a run of samples (a pack, the file); the next sample goes on.
    void FinishReplay();

    // Split replay. BeginSplit and EndSplit on the parsing thread while no encoding runs;
    // CollectInto (the encoding thread) names where the next frames go.
    void BeginSplit();
    void CollectInto(std::vector<ReplayFrame>* frames) { collected = frames; }
    void Feed(const ReplayFrame& frame);
    void EndSplit();

    // What the review per-frame step reads while a frame is parsed.
    const ReplayState& GetReplayState() const { return state; }
    unsigned GetReplayedCount() const { return state.counter; }

private:
    void AnnounceDeviceType(ReplayState& s);
    void Feed(const ReplayState& s, const uint8_t* bytes, int size);
    void Parse(const uint8_t* bytes, int size);
    ReplayState& EncodingState() { return split ? encoding : state; }

    MonitorParser& parser;
    TVantrel& encoder;
    // The state the per-frame step reads (parsing side).
    ReplayState& state;
    // The encoding side's own during a split replay. From here on the members are the encoding
    // side's, on cache lines of their own: the parsing thread must not lose its lines to every
    // encoded sample.
    alignas(64) ReplayState encoding;
    bool split = false;
    bool announcementDue = false;
    std::vector<ReplayFrame>* collected = nullptr;
    double flowScale = kLoadedStudyScale;
    double pressureScale = kLoadedStudyScale;
    uint8_t pending[TVantrel::kFrameSize];
    int pendingSize = 0;
};
