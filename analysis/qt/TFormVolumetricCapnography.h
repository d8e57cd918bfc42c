#pragma once
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/CapnographyAnalysis.h"
#include "analysis/qt/CaptionPlacement.h"
#include "analysis/qt/ChestWallComplianceControls.h"
#include "gui/AnalysisWindow.h"

class QLabel;
class QPainter;

class AnalysisWindowLayout;

namespace Ui {
class FormVolumetricCapnography;
}

// The "Volumetric Capnography" window: the engine's dead spaces, fractions and CO2 values, and the
// averaged capnogram with its dead-space construction, the current breath, the phase-III line, two
// measuring cursors and a reference curve. GUI thread only; the engine belongs to the application
// core, which hands it the breaths.
class TFormVolumetricCapnography : public QWidget, public IAnalysisWindow
{
    Q_OBJECT

public:
    static constexpr double kPenWidth = 2.0;

    // co2Unit: the CO2-unit setting (0 mmHg, 1 kPa, 2 %) for the unit texts and the CO2 axis.
    TFormVolumetricCapnography(QWidget* owner, CapnographyAnalysis& engine, int co2Unit);
    ~TFormVolumetricCapnography() override;

    CapnographyAnalysis& Analysis() { return engine; }

    // A study starts or is loaded: nothing averaged, shown at once unless paused.
    void Reset();
    void SetPaused(bool paused) override { engine.SetPaused(paused); }
    bool IsPaused() const { return engine.IsPaused(); }
    // Publishes the engine's last average and shows it now (the review program's breath list).
    void refreshParameters();
    // Draw timer: shows and draws a newly published average when visible.
    void RefreshIfPending();
    void Draw();
    void Redraw() { Draw(); }
    void SetPenWidth(double width) { penWidth = width; }
    // The captions of the last drawing (level captions, spans, legends) and where they lie.
    const std::vector<PaintedCaption>& PaintedCaptions() const { return captions; }
    // The picture's place in the window.
    QRect PictureRect() const;

    // IAnalysisWindow. No line style but "Fill Area Below Curves" reaches this window, so its pen
    // stays 2 pixels wide.
    void ResetForStudy() override { Reset(); }
    void SetLineWidth(double) override
    {
        SetPenWidth(kPenWidth);
        Redraw();
    }
    void DrawTick() override { RefreshIfPending(); }
    void FullRedraw() override { Draw(); }
    void ShowWindow() override;

    // Handlers of the controls.
    void FormResize();
    void CheckBox1Click();
    void CheckBox4Click();
    void CheckBox2Click();
    void CheckBox5Click();
    void Label14Click();
    void upClick();
    void downClick();
    void upBreathClickClick();
    void downBreathClickClick();
    void upScaleClickClick();
    void downScaleClickClick();
    // x in picture pixels.
    void VolCO2MouseDown(int x);
    void VolCO2MouseMove(int x);
    void VolCO2MouseUp(int x);
    void SpeedButton1Click();
    void SavePicture();

    const QImage& Picture() const { return picture; }
    // The reference curve and its length in points.
    const std::vector<float>& Reference() const { return reference; }
    int ReferenceLength() const { return referenceLength; }
    struct Cursor
    {
        int x = -1; // picture column, -1: none
        bool dragging = false;
        int index = 0; // ml
    };
    const Cursor& CursorAt(int which) const { return cursors[which]; }
    int ActiveCursor() const { return active; }
    // Column of a volume in the last drawing.
    int VolumeX(double ml) const;
    int Co2Y(double mmHg) const;

    // Replaceable for tests: the input box (nothing on Cancel) and the conversion error message.
    ChestWallComplianceControls::Ask ask;
    ChestWallComplianceControls::ShowError showError;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(const CapnographyAnalysis::Frame& f, bool draw);
    void ShowTexts(const CapnographyAnalysis::Frame& f);
    void ShowNotComputed();
    void ShowPaCO2(const QString& text);
    void EmptyPicture();
    void DrawAxes(QPainter& g);
    void DrawConstruction(QPainter& g);
    void DrawCursors(QPainter& g);
    void DrawPolyline(QPainter& g, const float* values, int count, uint32_t colour);
    void DrawValueMark(QPainter& g, double volume, double upTo, uint32_t colour);
    void DrawLevelLine(QPainter& g, double level, double from, double to, uint32_t colour);
    std::vector<QRect> LevelCaptionBoxes(const std::vector<QString>& texts, const std::vector<double>& levels,
                                         double volume) const;
    void DrawLevelCaption(QPainter& g, const QString& text, uint32_t colour, const QRect& box);
    void DrawSpan(QPainter& g, double from, double to, double level, uint32_t lineColour, uint32_t textColour,
                  const QString& text);
    void DrawLegend(QPainter& g, const QString& text, uint32_t colour, int offset);
    void SetPen(QPainter& g, uint32_t colour);
    double AveragedAt(int index) const;

    std::unique_ptr<Ui::FormVolumetricCapnography> ui;
    CapnographyAnalysis& engine;
    const int co2Unit;
    std::unique_ptr<AnalysisWindowLayout> windowLayout;
    CapnographyAnalysis::Frame frame; // what is shown
    QImage picture;
    double penWidth = kPenWidth;
    // Geometry of the last drawing.
    int left = 20, right = 0, top = 5, bottom = 0;
    double pixelsPerMl = 1, pixelsPerCo2 = 1; // per 0.01 mmHg
    Cursor cursors[2];
    int active = 0;
    std::vector<float> reference;
    int referenceLength = 0;
    std::vector<PaintedCaption> captions; // of the last drawing
    std::vector<QLabel*> valueLabels;
    std::vector<QWidget*> advanced;
};
