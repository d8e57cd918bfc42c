#pragma once
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/CampbellAnalysis.h"
#include "analysis/CampbellDiagramFrame.h"
#include "analysis/qt/ChestWallComplianceControls.h"
#include "gui/AnalysisWindow.h"

class QLabel;
class TStaticTextLabel;
class QPainter;

class AnalysisWindowLayout;

namespace Ui {
class FormCampbell;
}

// The "Campbell Diagram" window: shows the engine's work of breathing of the last breath and draws
// the breath's loop between the chest-wall and lung lines with the work areas filled. GUI thread
// only; the engine it owns is what the breath dispatch talks to.
class TFormCampbell : public QWidget, public IAnalysisWindow
{
    Q_OBJECT

public:

    // analysis: the engine the breath dispatch feeds (the core owns it).
    // syncPtpChestWallCompliance: the owner's forwarder to the PTP window.
    TFormCampbell(QWidget* owner, CampbellAnalysis& analysis, std::function<void(int16_t)> syncPtpChestWallCompliance);
    ~TFormCampbell() override;

    CampbellAnalysis& Analysis() { return analysis; }

    // Start's reset, on the GUI thread: not computed, and drawn at once when visible.
    void Reset();
    // From the PTP window: shown, not sent back, nothing recomputed or redrawn.
    void SetChestWallCompliance(int16_t ccw) { compliance->Set(ccw); }
    void SetPaused(bool paused) override { analysis.SetPaused(paused); }
    bool IsPaused() const { return analysis.IsPaused(); }
    // Draw timer: shows and draws a newly published breath when visible.
    void RefreshIfPending();
    void Redraw() { DrawDiagram(); }
    void SetPenWidth(double width) { penWidth = width; }

    // IAnalysisWindow
    void ResetForStudy() override { Reset(); }
    void SetLineWidth(double width) override
    {
        SetPenWidth(width);
        Redraw();
    }
    void DrawTick() override { RefreshIfPending(); }
    void ShowWindow() override { show(); }

    // Handlers of the controls.
    void BitBtn1Click();
    void RRCheckClick();
    void upClick() { compliance->UpClick(); }
    void downClick() { compliance->DownClick(); }
    void Label7Click() { compliance->LabelClick(); }
    void FormResize();

    const QImage& Picture() const { return picture; }
    // Where the last drawing put the diagram.
    const CampbellDiagramFrame& DiagramFrame() const { return diagramFrame; }
    // Where the last drawing put the volume axis's numbers, each with its ground.
    const std::vector<QRect>& VolumeNumberBoxes() const { return volumeNumberBoxes; }

    // Replaceable for tests: the input box and the error message.
    ChestWallComplianceControls::Ask askChestWallCompliance;
    ChestWallComplianceControls::ShowError showError;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Group
    {
        TStaticTextLabel* caption;
        TStaticTextLabel* value;
        TStaticTextLabel* unit;
        uint32_t colour, unitColour;
        int perMinuteShift; // pixels to the left while "WOB Minute" is ticked
    };
    using Plot = CampbellDiagramFrame;
    using Edge = double (CampbellAnalysis::Breath::*)(int) const;

    void Show(const CampbellAnalysis::Frame& f, bool draw);
    void ShowTexts(const CampbellAnalysis::Frame& f);
    void DrawDiagram();
    // Where the result groups stand over the picture.
    QRect ResultsArea() const;
    void FillWorkAreas(QPainter& g, const Plot& plot);
    void FillBand(QPainter& g, const Plot& plot, Edge from, Edge to, int j, uint32_t colour);
    void DrawVolumeAxis(QPainter& g, const Plot& plot);
    void DrawVolumeNumbers(QPainter& g, const Plot& plot);
    void DrawPressureAxis(QPainter& g, const Plot& plot, int pressureScale);
    void DrawPeepiRectangle(QPainter& g, const Plot& plot);
    void DrawLoopPart(QPainter& g, const Plot& plot, int from, int to, uint32_t colour);
    void DrawGuideLine(QPainter& g, const Plot& plot, double pressure, uint32_t colour);

    std::unique_ptr<Ui::FormCampbell> ui;
    CampbellAnalysis& analysis;
    ChestWallComplianceControls* compliance;
    std::array<Group, CampbellAnalysis::kResultCount> groups;
    std::unique_ptr<AnalysisWindowLayout> windowLayout;
    CampbellAnalysis::Frame frame; // what is shown
    QImage picture;
    CampbellDiagramFrame diagramFrame{};
    std::vector<QRect> volumeNumberBoxes;
    double penWidth = 1.0;
    int verticalAxisFontHeight = 10, horizontalAxisFontHeight = 10;
};
