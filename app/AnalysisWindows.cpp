// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "analysis/CampbellAnalysis.h"
#include "analysis/PtpAnalysis.h"
#include "analysis/StressIndexAnalysis.h"
#include "app/AppCore.h"
#include "platform/IniFile.h"

#include "app/AnalysisWindows.h"

#include "analysis/qt/TFormCampbell.h"
#include "analysis/qt/TFormLoops.h"
#include "analysis/qt/TFormPtp.h"
#include "analysis/qt/TFormStressIndex.h"
#include "app/DrawPacer.h"

TAnalysisWindows::TAnalysisWindows(QWidget* owner, AppCore& core, const TIniFile& settings, TDrawPacer& pacer_)
    : pacer(pacer_)
{
    // The chest-wall compliance is one value shown in two windows: a change in one goes to the other.
    ptp = new TFormPtp(owner, core.Ptp(), [this](int16_t ccw) { campbell->SetChestWallCompliance(ccw); });
    campbell = new TFormCampbell(owner, core.Campbell(), [this](int16_t ccw) { ptp->SetChestWallCompliance(ccw); });
    stressIndex = new TFormStressIndex(owner, core.StressIndex(), settings);
    loops = new TFormLoops(owner, core.Loops());
    // Drawing order of the draw timer.
    Add(ptp);
    Add(campbell);
    Add(stressIndex);
    Add(loops, true);
}

TAnalysisWindows::~TAnalysisWindows()
{
    delete loops;
    delete stressIndex;
    delete campbell;
    delete ptp;
}

void TAnalysisWindows::Add(IAnalysisWindow* window, bool paced)
{
    windows.push_back(window);
    pacer.Register(window, paced);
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
