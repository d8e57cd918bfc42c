#pragma once
#include <cstdint>

class TBreath;

// The window work that the per-frame pipeline triggers. The main window implements it; every call
// comes from the thread that processes the frames, so work on window controls (panels, parameters
// window, capnography labels) is handed to the GUI thread by the implementation.
class IFramePipelineView
{
public:
    virtual ~IFramePipelineView() = default;

    virtual bool IsPaused() const = 0;
    // A full redraw of the strips at the next draw tick.
    virtual void RequestFullRedraw() = 0;

    // Volume re-zeroing at a breath start (not while paused): remove offset from the newest
    // onsetAge samples of the loops (the pipeline re-zeroes the volume channel itself).
    virtual void LoopsMarkBreathStart(int offset, uint32_t onsetAge) = 0;

    // After a new breath has been linked (both programs).
    virtual void UpdateParameterPanels() = 0;
    // A breath has just been finished and computed (both programs), before its successor is linked.
    virtual void BreathCompleted(const TBreath&) {}

    // Acquisition program only: a breath has just been finished and computed.
    virtual void RefreshParametersWindow() = 0;
    virtual void SetCapnographyBreath(TBreath* breath) = 0;
    virtual void RefreshCapnographyParameters() = 0;
    // Acquisition program only: every sample, volume re-baselined.
    virtual void LoopsAddSample(int volume, int flow, int paw, int pes) = 0;

    // Review program only: the per-sample drawing step (strips, loops, parameter values), while the
    // study shows its live signals. volume is re-baselined.
    virtual void FeedReplaySample(int messageId, int messageValue, int flow, int volume, int paw, int pes,
                                  int pga, int co2) = 0;
};
