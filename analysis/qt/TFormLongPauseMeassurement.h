#pragma once
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analysis/LongPauseAnalysis.h"
#include "analysis/qt/ManoeuvreWindow.h"

namespace Ui {
class FormLongPauseMeassurement;
}

// The "Long pause meassurements" window: PplatLong and PLei of the latest inspiratory long pause,
// PEEPtot and PLee after the latest expiratory one, both breaths side by side with a cursor each,
// and the arrows that step through the study's long-pause breaths. GUI thread only; the engine is
// the core's.
class TFormLongPauseMeassurement : public ManoeuvreWindow
{
    Q_OBJECT

public:

    // Reads its keys of the section "Plot" of the program's settings file once.
    TFormLongPauseMeassurement(QWidget* owner, LongPauseAnalysis& engine, const std::string& settingsFileName, bool reviewProgram);
    ~TFormLongPauseMeassurement() override;

    LongPauseAnalysis& Analysis() { return engine; }

    // Start, and before every load: a black picture, no breaths, the inspiratory arrows grey.
    void Reset();
    // The timers, while visible: the picture every 10 ms, the values every 250 ms unless the main
    // window has suspended drawing.
    void DrawTimerTimer();
    void ParamTimerTimer();
    void DrawPauseBreaths();
    void UpdateParameters();

    // Handlers.
    void LeftArrowClick();
    void RightArrowClick();
    void LeftArrowExpClick();
    void RightArrowExpClick();
    void CheckBoxInspAutoClick();
    void CheckBoxExpPauseClick();
    void ScreenshotButtonClick();
    void ImageMeassMouseDown(int x);
    void ImageMeassMouseMove(int x);
    void ImageMeassMouseUp(int x);
    void FormResize() override;
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;

    // IAnalysisWindow: the window paces its own redraws and keeps its own pen.
    void ResetForStudy() override { Reset(); }

    const QImage& Picture() const;
    QTimer* DrawTimer() const { return drawTimer; }
    QTimer* ParamTimer() const { return paramTimer; }

    // The main window's drawing-suspended flag (while signals are reset or a study loads).
    std::function<bool()> drawingSuspended;

private:
    void ShowFrame();
    void ShowAutoBoxes();
    void DrawHalf(QPainter& g, const LongPauseAnalysis::Half& h);

    std::unique_ptr<Ui::FormLongPauseMeassurement> ui;
    LongPauseAnalysis& engine;
    QTimer* drawTimer;
    QTimer* paramTimer;
    LastDrawnPicture<LongPauseAnalysis::Picture> lastDrawn;
};
