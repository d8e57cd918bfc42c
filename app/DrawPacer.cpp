/*
 * Runs the drawing steps of each draw-timer tick on the GUI thread. It takes the axes and
 * full-redraw flags out of RedrawRequests, draws the strip grid, then the registered analysis
 * windows in registration order. Counters kept between ticks decide when a periodic full redraw or
 * a paced window's increment is due. AdvancePlots is the separate step that moves the strips
 * forward and counts the program-wide display tick.
 */
#include "app/DrawPacer.h"

#include "app/StripGrid.h"
#include "gui/AnalysisWindow.h"
#include "model/StudyData.h"

std::atomic<unsigned> TDrawPacer::displayTickCount{0};

TDrawPacer::TDrawPacer(RedrawRequests& requests_, TStripGrid& strips_, const StudyData& study_)
    : requests(requests_), strips(strips_), study(study_)
{
}

void TDrawPacer::Register(IAnalysisWindow* window, bool paced) { windows.push_back({window, paced}); }

void TDrawPacer::DrawingSteps()
{
    if (!requests.IsDrawingSuspended()) {
        if (requests.TakeAxesRedraw())
            RedrawAxes();
        if (requests.TakeFullRedraw()) {
            RedrawAll();
        } else {
            // Post-increment, so the very first counted tick (c = 0) is a full redraw, then c =
            // 256, 512 and so on. Ticks that took a requested full redraw do not advance the
            // counter.
            const unsigned c = drawTickCounter++;
            if ((c & 0xFF) == 0)
                RedrawAll();
            else
                DrawIncrement();
        }
    } else if (study.IsShowingLiveSignals()) {
        ShowLoadingAnimation();
    }
}

void TDrawPacer::AdvancePlots(bool paused)
{
    if (paused)
        return;
    strips.UpdateSampleCounts();
    CountDisplayTick();
}

void TDrawPacer::RedrawAll()
{
    requests.ClearFullRedraw();
    strips.RedrawAll();
    for (const Registered& r : windows)
        r.window->FullRedraw();
}

void TDrawPacer::DrawIncrement()
{
    strips.DrawIncrement();
    // With a divisor of 8 this is every 16th increment: loopsTickCounter 0, 16, 32 draw paced
    // windows, 1 to 15 do not. Unpaced windows draw on every increment.
    const bool pacedTurn = loopsTickCounter % (2 * kLoopsRefreshDivisor) == 0;
    for (const Registered& r : windows)
        if (!r.paced || pacedTurn)
            r.window->DrawTick();
    ++loopsTickCounter;
}

void TDrawPacer::RedrawAxes() { strips.RedrawAxes(); }

void TDrawPacer::ShowLoadingAnimation() { strips.ShowLoadingBand(); }
