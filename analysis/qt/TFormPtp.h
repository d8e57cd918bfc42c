#pragma once
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/PtpAnalysis.h"
#include "analysis/qt/AnalysisAxes.h"
#include "analysis/qt/ChestWallComplianceControls.h"
#include "gui/AnalysisWindow.h"

class QCheckBox;
class QLabel;
class QPainter;
class TStaticTextLabel;

class AnalysisWindowLayout;

namespace Ui {
class FormPtp;
}

// The "Pressure time product (PTP)" window: shows the engine's products of the last breath with
// their shares and draws the breath's curves with the chosen areas filled. GUI thread only; the
// engine it owns is what the breath dispatch talks to.
class TFormPtp : public QWidget, public IAnalysisWindow
{
    Q_OBJECT

public:

    // analysis: the engine the breath dispatch feeds (the core owns it).
    // syncCampbellChestWallCompliance: the owner's forwarder to the Campbell window.
    TFormPtp(QWidget* owner, PtpAnalysis& analysis, std::function<void(int16_t)> syncCampbellChestWallCompliance);
    ~TFormPtp() override;

    PtpAnalysis& Analysis() { return analysis; }

    // Start's reset, on the GUI thread: not computed, and drawn at once when visible.
    void Reset();
    void SetChestWallCompliance(int16_t ccw);
    void SetPaused(bool paused) override { analysis.SetPaused(paused); }
    bool IsPaused() const { return analysis.IsPaused(); }
    // Draw timer: shows and draws a newly published breath when visible.
    void RefreshIfPending();
    void Redraw() { Draw(); }
    void SetPenWidth(double width) { penWidth = static_cast<float>(width); }

    // IAnalysisWindow
    void ResetForStudy() override { Reset(); }
    void SetLineWidth(double width) override
    {
        SetPenWidth(width);
        Redraw();
    }
    void DrawTick() override { RefreshIfPending(); }
    void ShowWindow() override { show(); }
    void SavePicture();

    // Handlers of the controls.
    void RRCheckClick();
    void upClick() { compliance->UpClick(); }
    void downClick() { compliance->DownClick(); }
    void Label5Click() { compliance->LabelClick(); }
    void AreaBoxClick(QCheckBox* box);
    void FormResize();

    const QImage& Picture() const { return picture; }

    // Replaceable for tests: the input box (the answer, or nothing on Cancel) and the error message.
    ChestWallComplianceControls::Ask askChestWallCompliance;
    ChestWallComplianceControls::ShowError showError;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Group
    {
        TStaticTextLabel* caption;
        TStaticTextLabel* value;
        TStaticTextLabel* percent; // none for the system group
        TStaticTextLabel* unit;
        QCheckBox* box;
        uint32_t colour;
        int perMinuteShift; // pixels to the left while "PTP Minute" is ticked
    };

    void Show(const PtpAnalysis::Frame& f, bool draw);
    void ShowTexts(const PtpAnalysis::Frame& f);
    void Draw();
    using Area = AxisArea;
    double X(uint32_t position) const;
    void FillBetween(QPainter& g, const Area& area, PtpAnalysis::Curve a, PtpAnalysis::Curve b, uint32_t from,
                     uint32_t to, uint32_t colour);
    void DrawMarker(QPainter& g, uint32_t marker);
    void DrawCurve(QPainter& g, const Area& area, PtpAnalysis::Curve c, uint32_t colour);

    std::unique_ptr<Ui::FormPtp> ui;
    PtpAnalysis& analysis;
    std::array<Group, PtpAnalysis::kResultCount> groups;
    std::unique_ptr<AnalysisWindowLayout> windowLayout;
    PtpAnalysis::Frame frame; // what is shown
    QImage picture;
    int left = 0, right = 0; // plot columns of the last Draw
    float penWidth = 1.0f;
    int axisFontHeight = 10;
    ChestWallComplianceControls* compliance;
};
