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

class QCheckBox;
class QLabel;
class QPainter;
class QTimer;

namespace Ui {
class FormPtp;
}

// The "Pressure time product (PTP)" window: shows the engine's products of the last breath with
// their shares and draws the breath's curves with the chosen areas filled. GUI thread only; the
// engine it owns is what the breath dispatch talks to.
class TFormPtp : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kPictureNamePrefix = "__PTP_";
    static constexpr const char* kPictureFilter = "BMP file (*.BMP)|*.BMP";

    // perMinuteFactor: see PtpAnalysis (it is asked on the processing thread).
    // syncCampbellChestWallCompliance: the owner's forwarder to the Campbell window.
    TFormPtp(QWidget* owner, std::function<double()> perMinuteFactor,
             std::function<void(int16_t)> syncCampbellChestWallCompliance);
    ~TFormPtp() override;

    PtpAnalysis& Analysis() { return analysis; }

    // Start's reset, on the GUI thread: not computed, and drawn at once when visible.
    void Reset();
    void SetFlowScale(int scale) { analysis.SetFlowScale(scale); }
    void SetPressureScale(int scale) { analysis.SetPressureScale(scale); }
    void SetChestWallCompliance(int16_t ccw);
    void SetPaused(bool paused) { analysis.SetPaused(paused); }
    bool IsPaused() const { return analysis.IsPaused(); }
    // Draw timer: shows and draws a newly published breath when visible.
    void RefreshIfPending();
    void Redraw() { Draw(); }
    void SetPenWidth(double width) { penWidth = static_cast<float>(width); }
    void SavePicture();

    // Handlers of the controls.
    void RRCheckClick();
    void upClick();
    void downClick();
    void Label5Click();
    void AreaBoxClick(QCheckBox* box);
    void FormResize();

    const QImage& Picture() const { return picture; }

    // Replaceable for tests: the input box (the answer, or nothing on Cancel), the error message
    // and the screenshot service, which gets the client area with its name prefix and filter.
    std::function<std::optional<QString>(const QString& current)> askChestWallCompliance;
    std::function<void(const QString& text)> showError;
    std::function<void(const QImage& picture, const QString& namePrefix, const QString& filter)> savePicture;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Group
    {
        QLabel* caption;
        QLabel* value;
        QLabel* percent; // none for the system group
        QLabel* unit;
        QCheckBox* box;
        uint32_t colour;
        int perMinuteShift; // pixels to the left while "PTP Minute" is ticked
    };

    void ChestWallComplianceChanged();
    void ShowTexts(const PtpAnalysis::Frame& f);
    void PlaceControls();
    void Draw();
    // A value range mapped onto the rows top .. bottom.
    struct Area
    {
        int top, bottom, min, max;
        double Y(double v) const;
    };
    double X(uint32_t position) const;
    void DrawAxis(QPainter& g, const Area& area, int step, int divisor);
    void DrawTimeAxis(QPainter& g, int y);
    void FillBetween(QPainter& g, const Area& area, PtpAnalysis::Curve a, PtpAnalysis::Curve b, uint32_t from,
                     uint32_t to, uint32_t colour);
    void DrawMarker(QPainter& g, uint32_t marker);
    void DrawCurve(QPainter& g, const Area& area, PtpAnalysis::Curve c, uint32_t colour);

    std::unique_ptr<Ui::FormPtp> ui;
    PtpAnalysis analysis;
    std::function<void(int16_t)> syncCampbellChestWallCompliance;
    std::array<Group, PtpAnalysis::kResultCount> groups;
    // A control that keeps its distance to the right edge, and to the bottom edge when bottom.
    struct Anchor
    {
        QWidget* widget;
        QPoint designPosition;
        bool bottom;
        int perMinuteShift;
    };
    std::vector<Anchor> anchors;
    QSize designSize;
    PtpAnalysis::Frame frame; // what is shown
    QImage picture;
    int left = 0, right = 0; // plot columns of the last Draw
    float penWidth = 1.0f;
    int axisFontHeight = 10;
    QTimer* ccwUpClickTimer;
    QTimer* ccwDownClickTimer;
};
