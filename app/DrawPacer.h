#pragma once
#include <atomic>
#include <vector>

class IAnalysisWindow;
class StudyData;
class TStripGrid;

// What commands ask of the draw timer: they never draw themselves. Set from any thread.
class RedrawRequests
{
public:
    void RequestFullRedraw() { full.store(1, std::memory_order_release); }
    void RequestAxesRedraw() { axes.store(1, std::memory_order_release); }
    void RequestBoth()
    {
        RequestFullRedraw();
        RequestAxesRedraw();
    }
    bool IsFullRedrawRequested() const { return full.load(std::memory_order_acquire) != 0; }
    bool IsAxesRedrawRequested() const { return axes.load(std::memory_order_acquire) != 0; }
    bool TakeFullRedraw() { return full.exchange(0, std::memory_order_acq_rel) != 0; }
    bool TakeAxesRedraw() { return axes.exchange(0, std::memory_order_acq_rel) != 0; }
    void ClearFullRedraw() { full.store(0, std::memory_order_release); }

    // While a study is reset or loaded the strips show the loading band instead.
    void SetDrawingSuspended(bool on) { suspended.store(on, std::memory_order_release); }
    bool IsDrawingSuspended() const { return suspended.load(std::memory_order_acquire); }

private:
    std::atomic<int> full{1};
    std::atomic<int> axes{1};
    std::atomic<bool> suspended{false};
};

// The drawing steps of each draw-timer tick, on the GUI thread: the y axes and full redraws when
// asked for, else every 256th counted tick, the increments in between; the analysis windows follow.
class TDrawPacer
{
public:
    // Every 2 x 8th increment for the windows registered as paced (the loops).
    static constexpr unsigned kLoopsRefreshDivisor = 8;

    TDrawPacer(RedrawRequests& requests, TStripGrid& strips, const StudyData& study);

    // The windows the ticks draw, in drawing order; a paced window's increments come every 16th.
    void Register(IAnalysisWindow* window, bool paced = false);

    void DrawingSteps();
    // The strips take their buffers' new sample counts (not while paused).
    void AdvancePlots(bool paused);
    void RedrawAll();
    void DrawIncrement();
    void RedrawAxes();
    void ShowLoadingAnimation();
    // A new study: the loops start counting again.
    void ResetLoopsTicks() { loopsTickCounter = 0; }

    unsigned GetDrawTickCounter() const { return drawTickCounter; }
    unsigned GetLoopsTickCounter() const { return loopsTickCounter; }
    // Ticks that advanced the strips (or samples replayed), program-wide and never reset.
    static unsigned DisplayTickCount() { return displayTickCount.load(std::memory_order_relaxed); }
    static void CountDisplayTick() { displayTickCount.fetch_add(1, std::memory_order_relaxed); }

private:
    struct Registered
    {
        IAnalysisWindow* window;
        bool paced;
    };

    RedrawRequests& requests;
    TStripGrid& strips;
    const StudyData& study;
    std::vector<Registered> windows;
    unsigned drawTickCounter = 0;
    unsigned loopsTickCounter = 0;
    static std::atomic<unsigned> displayTickCount;
};
