#pragma once

class QKeyEvent;

// What the two programs do differently with the same main window: the acquisition program records
// from the monitor, the review program shows a loaded study. One of the two is chosen when the
// window is built.
class IProgramBehaviour
{
public:
    virtual ~IProgramBehaviour() = default;

    // Draw-timer interval, ms.
    virtual int DrawInterval() const = 0;
    // One draw-timer tick.
    virtual void DrawTimerTimer() = 0;
    // A key the window did not take; true when handled here.
    virtual bool KeyPressed(QKeyEvent* event) = 0;
    // A left click released on strip row `number`.
    virtual void StripClicked(int, bool) {}
    // The strips' geometry changed: the review program puts its window back at the scroll position.
    virtual void StripsResized() {}
};
