#pragma once
#include <QWidget>
#include <functional>

#include "gui/Screenshot.h"

// What the main window does with every analysis window, whichever it is: one registration per
// window instead of a line in every list. All calls come on the GUI thread.
class IAnalysisWindow
{
public:
    virtual ~IAnalysisWindow() = default;

    // A study starts or is loaded: nothing of the earlier study stays.
    virtual void ResetForStudy() {}
    // The main window's pause: the window keeps computing but leaves what it shows as it is.
    virtual void SetPaused(bool) {}
    // The line style's pen width for the window's curves.
    virtual void SetLineWidth(double) {}
    // The draw timer: every incremental tick, and every full redraw.
    virtual void DrawTick() {}
    virtual void FullRedraw() { DrawTick(); }
    // Its tool button: shown, restored and raised.
    virtual void ShowWindow() = 0;

    // The main window's screenshot service, for a window with a screenshot button.
    std::function<void(const ScreenshotRequest&)> savePicture;

protected:
    // The window's client area, to the service.
    void SendScreenshot(QWidget* window, ScreenshotSource source) const
    {
        if (savePicture)
            savePicture({window->grab().toImage(), source});
    }
};
