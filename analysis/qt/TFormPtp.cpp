/*
 * Drives the PTP window. The breath dispatch publishes frames into the engine, and Reset and
 * RefreshIfPending take the latest one through Show. Show keeps a copy of that frame, so resizes,
 * area boxes and pen changes redraw the same breath. Draw paints into an off-screen picture the
 * size of the window: a flow area on top, a pressure area below, and a time axis. Ticked boxes
 * fill areas between pairs of pressure curves, and then the markers and curves are drawn on top.
 * The six result groups share their checkbox colours with the fills.
 */
#include "analysis/qt/TFormPtp.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "analysis/qt/AnalysisAxes.h"
#include "analysis/qt/AnalysisWindowLayout.h"
#include "analysis/qt/PublishedFrame.h"
#include "analysis/qt/TStaticTextLabel.h"
#include "gui/WidgetStyle.h"
#include "gui/ColorRef.h"
#include "gui/ProgramLogo.h"
#include "ui_FormPtp.h"

namespace {

using Ptp = PtpAnalysis;

constexpr uint32_t kAxisColour = 0x464646;
constexpr uint32_t kMarkerColour = 0x646464;
using namespace NamedColour;
// Keeps the value ranges (150 times the flow scale) well inside int.
constexpr int kLargestScale = 1 << 20;

// A solid pen of the given colour and pixel width.
QPen Pen(uint32_t colour, int width) { return QPen(FromColorRef(colour), width); }

} // namespace

TFormPtp::TFormPtp(QWidget* owner, PtpAnalysis& analysis_, std::function<void(int16_t)> syncCampbellChestWallCompliance)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::FormPtp>()), analysis(analysis_)
{
    ui->setupUi(this);
    windowLayout = std::make_unique<AnalysisWindowLayout>(this, ui->ImagePtp);

    // Right column first: the wider per-minute unit needs 15, 45 and 60 pixels per column.
    groups[Ptp::kSystem] = {ui->CaptionSys, ui->Label14, nullptr, ui->Label22, ui->CKsys, 0x005942, 60};
    groups[Ptp::kPatient] = {ui->CaptionPat, ui->Label12, ui->Label16, ui->Label21, ui->CKpat, 0x00BE8F, 45};
    groups[Ptp::kVentilator] = {ui->CaptionResp, ui->Label10, ui->Label17, ui->Label20, ui->CKresp, 0x65E9C0, 15};
    groups[Ptp::kPeepi] = {ui->CaptionPeepi, ui->Label4, ui->Label15, ui->Label25, ui->CKpeepi, 0x7A6700, 60};
    groups[Ptp::kNonPeepi] = {ui->CaptionNonPeepi, ui->Label1, ui->Label18, ui->Label24, ui->CKnonpeepi, 0xCBC040, 45};
    groups[Ptp::kRes] = {ui->CaptionRes, ui->Label56, ui->Label19, ui->Label23, ui->CKres, 0xE7F2F9, 15};
    for (const Group& g : groups) {
        SetFont(g.caption, "Tahoma", 16);
        SetFont(g.value, "Tahoma", 27);
        SetFont(g.unit, "Tahoma", 11);
        for (QWidget* w : {static_cast<QWidget*>(g.caption), static_cast<QWidget*>(g.value),
                           static_cast<QWidget*>(g.percent), static_cast<QWidget*>(g.unit),
                           static_cast<QWidget*>(g.box)}) {
            if (!w)
                continue;
            if (w != g.box)
                SetTextColour(w, g.colour);
            // Every label and the box of a group move together by the group's shift when the
            // layout is re-placed.
            windowLayout->Anchor(w, true, g.perMinuteShift);
        }
        if (g.percent)
            SetFont(g.percent, "Tahoma", 16);
        // The lambda captures the box, so one handler can apply the exclusivity rules for all six.
        connect(g.box, &QCheckBox::clicked, this, [this, box = g.box] { AreaBoxClick(box); });
    }
    SetTextColour(ui->LabelPtpMinute, kGrey);
    SetTextColour(ui->LabelCcw, kGrey);
    SetTextColour(ui->Label5, kWhite);
    // The texts stand over the curves: each on a black ground of its own, so that a marker line or
    // a curve does not run through a caption or a value.
    for (const Group& g : groups)
        for (TStaticTextLabel* label : {g.caption, g.value, g.percent, g.unit})
            if (label)
                label->SetBacking(Qt::black);
    for (TStaticTextLabel* label : {ui->LabelPtpMinute, ui->LabelCcw, ui->Label5})
        label->SetBacking(Qt::black);
    windowLayout->Anchor(ui->RRCheck, true);
    windowLayout->Anchor(ui->LabelPtpMinute, true);
    for (QWidget* w : {static_cast<QWidget*>(ui->LabelCcw), static_cast<QWidget*>(ui->Label5),
                       static_cast<QWidget*>(ui->up), static_cast<QWidget*>(ui->down)})
        windowLayout->Anchor(w, false);
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));

    connect(ui->RRCheck, &QCheckBox::clicked, this, &TFormPtp::RRCheckClick);
    connect(ui->BitBtn1, &QToolButton::clicked, this, &TFormPtp::SavePicture);
    showError = ChestWallComplianceControls::ErrorBox(this);
    askChestWallCompliance = ChestWallComplianceControls::InputBox(this);
    compliance = new ChestWallComplianceControls(analysis.Compliance(), ui->Label5, ui->up, ui->down,
                                                 std::move(syncCampbellChestWallCompliance), askChestWallCompliance,
                                                 showError);
    // Shows the not-yet-computed state at once, drawing it when the window is already visible.
    Reset();
}

TFormPtp::~TFormPtp() = default;

void TFormPtp::Reset()
{
    ResetPublished(analysis, isVisible(), [this](const PtpAnalysis::Frame& f, bool draw) { Show(f, draw); });
}

void TFormPtp::SetChestWallCompliance(int16_t ccw) { compliance->Set(ccw); }

void TFormPtp::RefreshIfPending()
{
    RefreshPublished(analysis, isVisible(), [this](const PtpAnalysis::Frame& f, bool draw) { Show(f, draw); });
}

void TFormPtp::Show(const PtpAnalysis::Frame& f, bool draw)
{
    // Copied so that later redraws without a new breath repaint this breath.
    frame = f;
    ShowTexts(frame);
    if (draw)
        Draw();
}

void TFormPtp::SavePicture()
{
    SendScreenshot(this, ScreenshotSource::Ptp);
}

void TFormPtp::ShowTexts(const PtpAnalysis::Frame& f)
{
    for (int r = 0; r < Ptp::kResultCount; ++r) {
        const Group& g = groups[r];
        g.value->setText(QString::fromStdString(f.valueTexts[r]));
        if (g.percent)
            g.percent->setText(QString::fromStdString(f.percentTexts[r]));
        // All groups share the frame's single unit text.
        g.unit->setText(QString::fromStdString(f.unitText));
    }
}

void TFormPtp::RRCheckClick()
{
    analysis.RRCheckClick(ui->RRCheck->isChecked());
    // Ticking per-minute changes both the texts and the column positions. The engine's shown frame
    // supplies the texts, and the curves are left as they are.
    windowLayout->Place(ui->RRCheck->isChecked());
    ShowTexts(analysis.Shown());
}

void TFormPtp::AreaBoxClick(QCheckBox* box)
{
    // The system area stands alone; patient and ventilator go together, and so do the three
    // components of the system.
    if (box->isChecked()) {
        QCheckBox* const system = ui->CKsys;
        QCheckBox* const shares[] = {ui->CKpat, ui->CKresp};
        QCheckBox* const components[] = {ui->CKpeepi, ui->CKnonpeepi, ui->CKres};
        const bool isShare = box == ui->CKpat || box == ui->CKresp;
        if (box != system)
            system->setChecked(false);
        for (QCheckBox* b : shares)
            if (!isShare)
                b->setChecked(false);
        for (QCheckBox* b : components)
            if (b != box && (box == system || isShare))
                b->setChecked(false);
    }
    Draw();
}

void TFormPtp::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFormPtp::FormResize()
{
    windowLayout->Place(ui->RRCheck->isChecked());
    // A fresh picture the size of the whole window, replacing the one of the old size.
    picture = BlackPicture(size());
    // Up to 550 pixels the axis font scales with height, for example 420 gives 12. Above 550 it
    // stays at 15, which is also what 550/35 yields.
    axisFontHeight = height() <= 550 ? height() / 35 : 15;
    Draw();
}

double TFormPtp::X(uint32_t position) const
{
    const double count = frame.windowCount;
    // Positions count back from the newest sample: position 0 lands on right and position
    // windowCount on left. For example, with 1000 samples, left 55 and right 1055, position 250
    // gives x 805.
    return left + (right - left) * (count - position) / count;
}

void TFormPtp::Draw()
{
    if (picture.isNull())
        picture = BlackPicture(size());
    const int h = picture.height();
    QPainter g(&picture);
    g.fillRect(picture.rect(), Qt::black);
    DrawProgramLogo(g, QPoint(55, 5));
    left = 55;
    right = picture.width() - 5;
    // The scales of the curves drawn; with none, those in force.
    const bool any = frame.windowCount > 0;
    // Clamped to at least 1 so the axes have a step, and at most kLargestScale so the ranges stay
    // in int.
    const int f = std::clamp(any ? frame.flowScale : analysis.GetFlowScale(), 1, kLargestScale);
    const int p = std::clamp(any ? frame.pressureScale : analysis.GetPressureScale(), 1, kLargestScale);
    // For example, h 600 puts the flow area at y 5 to 180 and the pressure area at y 210 to 550.
    const int flowBottom = int(0.3 * h);
    const Area flowArea{5, flowBottom, -150 * f, 150 * f};
    const Area pressureArea{flowBottom + 30, h - 50, -60 * p, 20 * p};
    const int pen = int(penWidth);
    DrawValueAxis(g, flowArea, 25 * f, f, axisFontHeight, kAxisColour, pen);
    DrawValueAxis(g, pressureArea, 5 * p, p, axisFontHeight, kAxisColour, pen);
    DrawTimeAxis(g, left, right, h - 45, frame.windowCount, kAxisColour, pen);
    if (any) {
        g.setRenderHint(QPainter::Antialiasing);
        const uint32_t me = frame.markerOnset, ma = frame.markerStart, ms = frame.markerEndInspiration;
        struct Fill
        {
            QCheckBox* box;
            uint32_t colour;
            bool preTrigger; // onset chest-wall line to Pes from the onset to the start
            Ptp::Curve a, b; // the inspiratory span
        };
        const Fill fills[] = {
            {ui->CKpeepi, 0x7A6700, true, Ptp::kOnsetChestWallCurve, Ptp::kStartChestWallCurve},
            {ui->CKnonpeepi, 0xCBC040, false, Ptp::kStartChestWallCurve, Ptp::kLungElasticCurve},
            {ui->CKres, 0xE7F2F9, false, Ptp::kLungElasticCurve, Ptp::kPesLessVentilatorCurve},
            {ui->CKsys, 0x005942, true, Ptp::kOnsetChestWallCurve, Ptp::kPesLessVentilatorCurve},
            {ui->CKpat, 0x00BE8F, true, Ptp::kOnsetChestWallCurve, Ptp::kPesCurve},
            {ui->CKresp, 0x65E9C0, false, Ptp::kPesCurve, Ptp::kPesLessVentilatorCurve},
        };
        // Fills come first so markers and curves lie over them; a later fill in the list paints
        // over an earlier one where they overlap.
        for (const Fill& fill : fills) {
            if (!fill.box->isChecked())
                continue;
            // Areas that start before the trigger also fill between the onset chest-wall line and
            // Pes, from the onset marker to the start marker.
            if (fill.preTrigger)
                FillBetween(g, pressureArea, Ptp::kOnsetChestWallCurve, Ptp::kPesCurve, me, ma, fill.colour);
            FillBetween(g, pressureArea, fill.a, fill.b, ma, ms, fill.colour);
        }
        for (uint32_t m : {ma, ms, me})
            DrawMarker(g, m);
        DrawCurve(g, flowArea, Ptp::kFlowCurve, 0x00FF00);
        DrawCurve(g, pressureArea, Ptp::kStartChestWallCurve, 0x004040);
        DrawCurve(g, pressureArea, Ptp::kOnsetChestWallCurve, 0x004040);
        DrawCurve(g, pressureArea, Ptp::kLungElasticCurve, 0x008080);
        DrawCurve(g, pressureArea, Ptp::kPesCurve, 0x00FFFF);
        DrawCurve(g, pressureArea, Ptp::kPesLessVentilatorCurve, 0x8080FF);
    }
    g.end();
    ui->ImagePtp->setPixmap(QPixmap::fromImage(picture));
}

void TFormPtp::FillBetween(QPainter& g, const Area& area, Ptp::Curve a, Ptp::Curve b, uint32_t from, uint32_t to,
                           uint32_t colour)
{
    const uint32_t count = frame.windowCount;
    // Since positions count back, the earlier bound from is the larger one. A span starting
    // outside the window, or a reversed one, draws nothing.
    if (from >= count || to > from)
        return;
    const std::vector<int>& ca = frame.curves[a];
    const std::vector<int>& cb = frame.curves[b];
    // Value of a curve at a fractional window position between two stored ones.
    const auto at = [count](const std::vector<int>& c, double position) {
        const uint32_t p0 = uint32_t(position);
        const double frac = position - p0;
        const double v0 = c[count - 1 - p0];
        return p0 + 1 < count ? v0 + (c[count - 2 - p0] - v0) * frac : v0;
    };
    g.setPen(Pen(colour, 1));
    const double width = right - left;
    for (int x = int(std::ceil(X(from))); x <= int(std::floor(X(to))); ++x) {
        // Inverts X for the pixel column and clamps the result to the span, so rounding at the
        // ends never reads past from or to.
        const double position = std::clamp(count - (x - left) * count / width, double(to), double(from));
        const double column = x + 0.5;
        // One vertical line per pixel column, at its centre, from one curve's value to the
        // other's.
        g.drawLine(QPointF(column, area.Y(at(ca, position))), QPointF(column, area.Y(at(cb, position))));
    }
}

void TFormPtp::DrawMarker(QPainter& g, uint32_t marker)
{
    const double x = X(marker);
    g.setPen(Pen(kMarkerColour, int(penWidth)));
    // Runs from the top of the flow area to the bottom of the pressure area.
    g.drawLine(QPointF(x, 5), QPointF(x, picture.height() - 50));
}

void TFormPtp::DrawCurve(QPainter& g, const Area& area, Ptp::Curve c, uint32_t colour)
{
    const uint32_t count = frame.windowCount;
    const std::vector<int>& values = frame.curves[c];
    QPolygonF line;
    line.reserve(int(count));
    // The oldest stored value is also placed at the left edge, so the line begins at the plot's
    // border. Points then run from older to newer.
    line << QPointF(left, area.Y(values[0]));
    for (uint32_t p = count - 1; p >= 1; --p)
        line << QPointF(X(p), area.Y(values[count - 1 - p]));
    g.setPen(Pen(colour, int(penWidth)));
    g.drawPolyline(line);
}
