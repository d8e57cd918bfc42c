// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "analysis/CampbellAnalysis.h"
#include "analysis/CapnographyAnalysis.h"
#include "analysis/LongPauseAnalysis.h"
#include "analysis/OcclusionAnalysis.h"
#include "analysis/PtpAnalysis.h"
#include "analysis/StressIndexAnalysis.h"
#include "analysis/TrendsAnalysis.h"
#include "app/AppCore.h"
#include "platform/IniFile.h"

#include "app/AnalysisWindows.h"

#include "analysis/qt/TFormCampbell.h"
#include "analysis/qt/TFormEsophagicMonitor.h"
#include "analysis/qt/TFormLongPauseMeassurement.h"
#include "analysis/qt/TFormLoops.h"
#include "analysis/qt/TFormParameters.h"
#include "analysis/qt/TFormPtp.h"
#include "analysis/qt/TFormStressIndex.h"
#include "analysis/qt/TFormTrends.h"
#include "analysis/qt/TFormVolumetricCapnography.h"
#include "app/DrawPacer.h"

// Each Add appends to both lists, so the order of these calls is the order in which every loop
// below visits the windows and in which the pacer registers them.
TAnalysisWindows::TAnalysisWindows(QWidget* owner, AppCore& core, const TIniFile& settings, TDrawPacer& pacer_,
                                   const RedrawRequests& requests)
    : pacer(pacer_)
{
    const bool review = core.IsReviewProgram();
    const std::string& settingsFile = settings.FileName();
    // In the draw timer's order.
    trends = Add(new TFormTrends(owner, core.Trends()), Drawn::EveryTick);
    // The chest-wall compliance is one value shown in two windows: a change in one goes to the other.
    ptp = Add(new TFormPtp(owner, core.Ptp(), [this](int16_t ccw) { campbell->SetChestWallCompliance(ccw); }),
              Drawn::EveryTick);
    campbell = Add(new TFormCampbell(owner, core.Campbell(), [this](int16_t ccw) { ptp->SetChestWallCompliance(ccw); }),
                   Drawn::EveryTick);
    capnography = Add(new TFormVolumetricCapnography(owner, core.Capnography(), core.Co2Unit()), Drawn::EveryTick);
    stressIndex = Add(new TFormStressIndex(owner, core.StressIndex(), settings), Drawn::EveryTick);
    loops = Add(new TFormLoops(owner, core.Loops()), Drawn::EverySixteenth);
    occlusion = Add(new TFormEsophagicMonitor(owner, core.Occlusions(), settingsFile, review), Drawn::ByItself);
    longPause = Add(new TFormLongPauseMeassurement(owner, core.LongPauses(), settingsFile, review), Drawn::ByItself);
    // The requests object is captured by reference and must outlive this window.
    longPause->drawingSuspended = [&requests] { return requests.IsDrawingSuspended(); };
    parameters = Add(new TFormParameters(owner, core.Co2Unit()), Drawn::ByItself);
    parameters->ShowSpO2(true);
}

TAnalysisWindows::~TAnalysisWindows()
{
    // The windows are deleted in reverse order of creation, so parameters goes first and trends
    // last.
    for (auto w = widgets.rbegin(); w != widgets.rend(); ++w)
        delete *w;
}

template <class Window>
Window* TAnalysisWindows::Add(Window* window, Drawn drawn)
{
    // Window must derive from both QWidget and IAnalysisWindow: the widget list serves deletion
    // and enabling, and the interface list serves the study, pause, line-width and screenshot
    // calls.
    widgets.push_back(window);
    windows.push_back(window);
    // ByItself windows are never registered, and true asks the pacer for the one-in-sixteen pace.
    if (drawn != Drawn::ByItself)
        pacer.Register(window, drawn == Drawn::EverySixteenth);
    return window;
}

void TAnalysisWindows::ResetForStudy()
{
    for (IAnalysisWindow* w : windows)
        w->ResetForStudy();
}

void TAnalysisWindows::SetPaused(bool paused)
{
    for (IAnalysisWindow* w : windows)
        w->SetPaused(paused);
}

void TAnalysisWindows::SetScreenshotService(const std::function<void(const ScreenshotRequest&)>& save)
{
    for (IAnalysisWindow* w : windows)
        w->savePicture = save;
}

void TAnalysisWindows::SetLineWidth(double width)
{
    for (IAnalysisWindow* w : windows)
        w->SetLineWidth(width);
}

void TAnalysisWindows::SetEnabled(bool enabled)
{
    for (QWidget* w : widgets)
        w->setEnabled(enabled);
}
