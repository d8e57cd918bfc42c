#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "gui/Screenshot.h"

class AppCore;
class IAnalysisWindow;
class QWidget;
class TDrawPacer;
class TFormCampbell;
class TFormLoops;
class TFormPtp;
class TFormStressIndex;
class TIniFile;

// The analysis windows of the main window, each created once on its engine in the core and
// registered with the draw timer; what is done to all of them goes through one list. GUI thread.
class TAnalysisWindows
{
public:
    TAnalysisWindows(QWidget* owner, AppCore& core, const TIniFile& settings, TDrawPacer& pacer);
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

    TFormPtp* Ptp() const { return ptp; }
    TFormCampbell* Campbell() const { return campbell; }
    TFormStressIndex* StressIndex() const { return stressIndex; }
    TFormLoops* Loops() const { return loops; }

private:
    void Add(IAnalysisWindow* window, bool paced = false);

    TDrawPacer& pacer;
    std::vector<IAnalysisWindow*> windows;
    TFormPtp* ptp;
    TFormCampbell* campbell;
    TFormStressIndex* stressIndex;
    TFormLoops* loops;
};
