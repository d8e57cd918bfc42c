#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "gui/Screenshot.h"

class AppCore;
class IAnalysisWindow;
class QWidget;
class RedrawRequests;
class TDrawPacer;
class TFormCampbell;
class TFormEsophagicMonitor;
class TFormLongPauseMeassurement;
class TFormLoops;
class TFormParameters;
class TFormPtp;
class TFormStressIndex;
class TFormTrends;
class TFormVolumetricCapnography;
class TIniFile;

// The analysis windows of the main window, each created once on its engine in the core and
// registered with the draw timer; what is done to all of them goes through one list. GUI thread.
class TAnalysisWindows
{
public:
    TAnalysisWindows(QWidget* owner, AppCore& core, const TIniFile& settings, TDrawPacer& pacer,
                     const RedrawRequests& requests);
    // The windows go first: they show what engines of the core publish.
    ~TAnalysisWindows();
    TAnalysisWindows(const TAnalysisWindows&) = delete;
    TAnalysisWindows& operator=(const TAnalysisWindows&) = delete;

    // Start, and before every load: nothing of the earlier study stays.
    void ResetForStudy();
    // The main window's pause.
    void SetPaused(bool paused);
    // The line style's pen width of the windows' curves.
    void SetLineWidth(double width);
    // Where the windows' screenshot buttons send their pictures.
    void SetScreenshotService(const std::function<void(const ScreenshotRequest&)>& save);
    // While the background export recomputes what they show, every window is disabled.
    void SetEnabled(bool enabled);

    TFormPtp* Ptp() const { return ptp; }
    TFormCampbell* Campbell() const { return campbell; }
    TFormStressIndex* StressIndex() const { return stressIndex; }
    TFormLoops* Loops() const { return loops; }
    TFormVolumetricCapnography* Capnography() const { return capnography; }
    TFormEsophagicMonitor* Occlusion() const { return occlusion; }
    TFormLongPauseMeassurement* LongPause() const { return longPause; }
    TFormTrends* Trends() const { return trends; }
    TFormParameters* Parameters() const { return parameters; }

private:
    // How the draw timer paces a window.
    enum class Drawn
    {
        EveryTick,
        EverySixteenth,
        ByItself, // own timers, or nothing to draw
    };
    template <class Window>
    Window* Add(Window* window, Drawn drawn);

    TDrawPacer& pacer;
    std::vector<QWidget*> widgets;
    std::vector<IAnalysisWindow*> windows;
    TFormTrends* trends;
    TFormPtp* ptp;
    TFormCampbell* campbell;
    TFormVolumetricCapnography* capnography;
    TFormStressIndex* stressIndex;
    TFormLoops* loops;
    TFormEsophagicMonitor* occlusion;
    TFormLongPauseMeassurement* longPause;
    TFormParameters* parameters;
};
