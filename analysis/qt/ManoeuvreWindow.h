#pragma once
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/CurveTrace.h"
#include "analysis/qt/LastDrawnPicture.h"
#include "gui/AnalysisWindow.h"

class QPainter;
class QTimer;

// What the occlusion and the long-pause windows share: a black window with the looks of the
// settings section "Plot", timers that run only while it is shown, the three signal curves with
// their upright names, the cursor lines, and the review program's Ctrl/Alt arrow keys, which
// reach a window only while it is the active one.
class ManoeuvreWindow : public QWidget, public IAnalysisWindow
{
    Q_OBJECT

public:
    enum
    {
        kPawColour,
        kPesColour,
        kPtranspColour,
        kCursorColour,
        kCursorPlaceColour,
        kColourCount
    };
    uint32_t Colour(int which) const { return colours[which]; }

    // Shown, restored and raised (its tool button).
    void ShowWindow() override;
    // The review program's cursor keys; true when the key was used.
    virtual bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) = 0;
    virtual void FormResize() = 0;

protected:
    // Reads the window's keys of the section "Plot" of the program's settings file once.
    // reviewProgram: the cursor keys are the review program's.
    ManoeuvreWindow(QWidget* owner, const std::string& settingsFileName, bool reviewProgram);

    QTimer* TimerWhileShown(int milliseconds, std::function<void()> tick);
    // Keys the window's controls would otherwise take.
    static void KeysToWindow(std::initializer_list<QWidget*> controls);
    // A cursor key of the review program: Left or Right (step -1 or +1) with Ctrl (first) or Alt.
    bool CursorKey(int key, Qt::KeyboardModifiers modifiers, int& step, bool& withCtrl) const;

    void DrawSignalNames(QPainter& g, int left, int upperBaseline, int lowerBaseline) const;
    void DrawCurves(QPainter& g, const SignalCurves& curves) const;
    void DrawCursorLine(QPainter& g, int x, bool selected, int height) const;
    void UseCursorFont(QPainter& g) const;

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    uint32_t colours[kColourCount];
    int cursorFontSize = 16;
    double penWidth = 1.0; // nothing changes it

private:
    const bool reviewProgram;
    std::vector<QTimer*> timers;
};
