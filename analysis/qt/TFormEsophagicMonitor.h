#pragma once
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "analysis/OcclusionAnalysis.h"
#include "analysis/qt/ManoeuvreWindow.h"

namespace Ui {
class FormEsophagicMonitor;
}

// The "Occlusion" window: Paw, Pes and Ptransp around the shown occlusion, two draggable time
// cursors with the pressure differences between them, the stored fit slope and ratio, the walk
// through the study's occlusions and the capture of one from the visible signal. GUI thread only;
// the engine, which the occlusion detector reports to, is the core's.
class TFormEsophagicMonitor : public ManoeuvreWindow
{
    Q_OBJECT

public:

    // Reads its keys of the section "Plot" of the program's settings file once.
    TFormEsophagicMonitor(QWidget* owner, OcclusionAnalysis& engine, const std::string& settingsFileName, bool reviewProgram);
    ~TFormEsophagicMonitor() override;

    OcclusionAnalysis& Analysis() { return engine; }

    // Start, and before every load: nothing shown, and the next occlusion starts a new chain.
    void Reset();
    // After a load: the study's first occlusion; false when there is none.
    bool AttachToStudy();

    // The draw timer (10 ms, while shown): the labels when they changed, and the picture.
    void DrawTimerTimer();
    void Draw();

    // Handlers.
    void LeftArrowClick();
    void RightArrowClick();
    void BitBtn3Click();
    void CheckBox1Click();
    void ScreenshotButtonClick();
    void ImageOccMouseDown(int x);
    void ImageOccMouseMove(int x);
    void ImageOccMouseUp(int x);
    void FormResize() override;
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;

    // IAnalysisWindow: the window paces its own redraws and keeps its own pen.
    void ResetForStudy() override { Reset(); }

    const QImage& Picture() const;
    QTimer* DrawTimer() const { return drawTimer; }

    // Where the main window's strips are, for the capture; unset: the newest samples.
    std::function<OcclusionAnalysis::Stretch()> visibleStretch;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowFrame();

    std::unique_ptr<Ui::FormEsophagicMonitor> ui;
    OcclusionAnalysis& engine;
    QTimer* drawTimer;
    LastDrawnPicture<OcclusionAnalysis::Picture> lastDrawn;
};
