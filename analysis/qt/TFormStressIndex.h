#pragma once
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/StressIndexAnalysis.h"
#include "analysis/qt/AnalysisAxes.h"
#include "gui/AnalysisWindow.h"

class QPainter;
class TIniFile;

class AnalysisWindowLayout;

namespace Ui {
class FormStressIndex;
}

// The "Stress index" window: shows the engine's stress index with its status and countdown and
// draws the averaged flow and pressure curves with the plateau marked. GUI thread only; the engine
// it owns is what the breath dispatch talks to.
class TFormStressIndex : public QWidget, public IAnalysisWindow
{
    Q_OBJECT

public:
    static constexpr const char* kSettingsSection = "StressIndex";

    // analysis: the engine the breath dispatch feeds (the core owns it). Reads the section
    // "StressIndex" of the program's settings once for its colours; it never writes it.
    TFormStressIndex(QWidget* owner, StressIndexAnalysis& analysis, const TIniFile& settings);
    ~TFormStressIndex() override;

    StressIndexAnalysis& Analysis() { return analysis; }

    // A study starts or is loaded, on the GUI thread: the collection starts again at sample 0 and
    // the results become not computed, drawn at once when visible.
    void Reset();
    void SetPaused(bool paused) override { analysis.SetPaused(paused); }
    bool IsPaused() const { return analysis.IsPaused(); }
    // Draw timer: shows and draws a newly published computation when visible.
    void RefreshIfPending();
    void Draw();
    void SetPenWidth(double width) { penWidth = width; }

    // IAnalysisWindow
    void ResetForStudy() override { Reset(); }
    void SetLineWidth(double width) override
    {
        SetPenWidth(width);
        Draw();
    }
    void DrawTick() override { RefreshIfPending(); }
    void ShowWindow() override { show(); }

    // Handlers of the controls.
    void upTimeClick();
    void downTimeClick();
    void upToleranceClick();
    void downToleranceClick();
    void BitBtn1Click();
    void FormResize();

    const QImage& Picture() const { return picture; }
    uint32_t Colour(int which) const { return colours[which]; }
    enum
    {
        kAxisColour,
        kTimeRefColour,
        kFlowColour,
        kPawColour,
        kPtranspColour,
        kColourCount
    };

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Show(const StressIndexAnalysis::Frame& f, bool draw);
    void ShowTexts(const StressIndexAnalysis::Frame& f);
    double X(int position) const;
    void DrawMarker(QPainter& g, int position, int bottom);
    void DrawCurve(QPainter& g, const AxisArea& area, const std::vector<double>& values, uint32_t colour);

    std::unique_ptr<Ui::FormStressIndex> ui;
    StressIndexAnalysis& analysis;
    uint32_t colours[kColourCount];
    std::unique_ptr<AnalysisWindowLayout> windowLayout;
    StressIndexAnalysis::Frame frame; // what is shown
    QImage picture;
    int left = 0, right = 0; // plot columns of the last Draw
    double penWidth = 1.0;
    int axisFontHeight = 10;
};
