#pragma once
#include <array>

#include "app/MainSettings.h"

class QToolButton;
class RedrawRequests;
class TStripGrid;

// The six buttons of each strip's panel (up, plus, down, minus, autoscale, reset), the tool bar's
// autoscale and reset of all shown strips, and the mouse wheel over a strip. GUI thread only.
class TStripControls
{
public:
    // One strip's buttons in the order up, plus, down, minus, autoscale, reset.
    using Buttons = std::array<std::array<QToolButton*, 6>, kStripCount>;

    TStripControls(TStripGrid& strips, const RedrawRequests& requests, const Buttons& buttons);

    void StripUpClick(StripIndex strip);
    void StripDownClick(StripIndex strip);
    void StripPlusClick(StripIndex strip);
    void StripMinusClick(StripIndex strip);
    void StripAutoscaleClick(StripIndex strip);
    void StripResetClick(StripIndex strip);
    // The tool bar's Autoscale and Reset Scale: every shown strip.
    void AutoscaleShownStrips();
    void ResetShownStrips();
    // Whole notches (120) over the hovered strips: shift, or zoom with Ctrl; nothing while drawing
    // is suspended.
    void StripWheelWindowProc(int wheelDelta, bool ctrlHeld);

private:
    template <typename F>
    void ForEachShownStrip(F f);

    TStripGrid& strips;
    const RedrawRequests& requests;
};
