/*
 * Shows one StressIndexAnalysis frame in a window: its texts go into labels, and its flow and
 * pressure curves, with four time markers, are painted into an off-screen QImage that is then set
 * on ImageStressIndex. The colours are read from the settings once, in the constructor. Frames
 * come in through Reset and RefreshIfPending, which hand them to Show; Show stores the frame and
 * draws only when asked. Draw sets the plot columns left and right that X reads, so X gives
 * columns only during or after a Draw. A resize rebuilds the picture at the new size and draws
 * again.
 */
#include "analysis/qt/TFormStressIndex.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "analysis/qt/AnalysisWindowLayout.h"
#include "analysis/qt/PublishedFrame.h"
#include "gui/WidgetStyle.h"
#include "gui/ColorRef.h"
#include "platform/IniFile.h"
#include "ui_FormStressIndex.h"

namespace {

using namespace NamedColour;
// Keeps the value ranges (100 times the flow scale) well inside int.
constexpr int kLargestScale = 1 << 20;

// One colour setting: its key in the section and the value it starts from. Entries must stay in
// the order of the class's colour enum, because the constructor fills colours[c] from
// kColourKeys[c].
struct ColourKey
{
    const char* key;
    int initial;
};
constexpr ColourKey kColourKeys[TFormStressIndex::kColourCount] = {
    {"siColorAxis", 0x464646}, {"siColorTimeRef", 0x646464}, {"siColorFlow", 0x00FF00},
    {"siColorPaw", 0x8080FF},  {"siColorPtransp", 0x80FFFF},
};

} // namespace

TFormStressIndex::TFormStressIndex(QWidget* owner, StressIndexAnalysis& analysis_, const TIniFile& settings)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::FormStressIndex>()), analysis(analysis_)
{
    // The initial value of each entry goes to ReadInteger as the value it falls back to, and the
    // result is stored as a 32-bit colour.
    for (int c = 0; c < kColourCount; ++c)
        colours[c] = uint32_t(settings.ReadInteger(kSettingsSection, kColourKeys[c].key, kColourKeys[c].initial));
    ui->setupUi(this);
    // The layout helper takes widgets that setupUi has just created, so it must come after that
    // call.
    windowLayout = std::make_unique<AnalysisWindowLayout>(this, ui->ImageStressIndex);

    for (QLabel* value : {ui->Label1, ui->Label10}) {
        SetFont(value, "Tahoma", 20);
        SetTextColour(value, kTeal);
    }
    SetTextColour(ui->Label3, kRed);
    SetTextColour(ui->Label5, kGrey);
    for (QLabel* caption : {ui->Label2, ui->Label4, ui->Label6, ui->Label7, ui->Label8, ui->Label9})
        SetTextColour(caption, kWhite);
    // The two Anchor groups differ only in the flag passed to Anchor.
    for (QWidget* w : {static_cast<QWidget*>(ui->Label3), static_cast<QWidget*>(ui->Label2),
                       static_cast<QWidget*>(ui->Label1), static_cast<QWidget*>(ui->Label4),
                       static_cast<QWidget*>(ui->Label10)})
        windowLayout->Anchor(w, false);
    for (QWidget* w : {static_cast<QWidget*>(ui->Label7), static_cast<QWidget*>(ui->Label6),
                       static_cast<QWidget*>(ui->up), static_cast<QWidget*>(ui->down),
                       static_cast<QWidget*>(ui->Label9), static_cast<QWidget*>(ui->Label8),
                       static_cast<QWidget*>(ui->BitBtn2), static_cast<QWidget*>(ui->BitBtn3),
                       static_cast<QWidget*>(ui->BitBtn1)})
        windowLayout->Anchor(w, true);
    // Visibility is fixed from TranspulmonaryFit when the window is built; nothing in this file
    // changes it later, while Draw checks the fit again on each call.
    ui->Label4->setVisible(analysis.TranspulmonaryFit());
    ui->Label10->setVisible(analysis.TranspulmonaryFit());
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));

    connect(ui->up, &QToolButton::clicked, this, &TFormStressIndex::upTimeClick);
    connect(ui->down, &QToolButton::clicked, this, &TFormStressIndex::downTimeClick);
    connect(ui->BitBtn2, &QToolButton::clicked, this, &TFormStressIndex::upToleranceClick);
    connect(ui->BitBtn3, &QToolButton::clicked, this, &TFormStressIndex::downToleranceClick);
    connect(ui->BitBtn1, &QToolButton::clicked, this, &TFormStressIndex::BitBtn1Click);
    // Draw has a frame to paint even before the first Show; the labels stay empty until a Show
    // sets them.
    frame = analysis.Shown();
}

TFormStressIndex::~TFormStressIndex() = default;

void TFormStressIndex::Reset()
{
    // The window's visibility is passed on, so the callback gets the draw flag that decides
    // whether Show paints.
    ResetPublished(analysis, isVisible(),
                   [this](const StressIndexAnalysis::Frame& f, bool draw) { Show(f, draw); });
}

void TFormStressIndex::RefreshIfPending()
{
    RefreshPublished(analysis, isVisible(),
                     [this](const StressIndexAnalysis::Frame& f, bool draw) { Show(f, draw); });
}

void TFormStressIndex::Show(const StressIndexAnalysis::Frame& f, bool draw)
{
    // The member is set before drawing because Draw and X read it rather than the argument.
    frame = f;
    ShowTexts(frame);
    if (draw)
        Draw();
}

void TFormStressIndex::ShowTexts(const StressIndexAnalysis::Frame& f)
{
    ui->Label1->setText(QString::fromStdString(f.stressIndexText));
    ui->Label10->setText(QString::fromStdString(f.stressIndexTranspText));
    ui->Label3->setText(QString::fromStdString(f.statusText));
    ui->Label5->setText(QString::fromStdString(f.countdownText));
}

void TFormStressIndex::upTimeClick()
{
    analysis.UpTime();
    ui->Label6->setText(QString::fromStdString(analysis.IntervalText()));
}

void TFormStressIndex::downTimeClick()
{
    analysis.DownTime();
    ui->Label6->setText(QString::fromStdString(analysis.IntervalText()));
}

void TFormStressIndex::upToleranceClick()
{
    analysis.UpTolerance();
    ui->Label8->setText(QString::fromStdString(analysis.ToleranceText()));
}

void TFormStressIndex::downToleranceClick()
{
    analysis.DownTolerance();
    ui->Label8->setText(QString::fromStdString(analysis.ToleranceText()));
}

void TFormStressIndex::BitBtn1Click()
{
    SendScreenshot(this, ScreenshotSource::StressIndex);
}

void TFormStressIndex::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFormStressIndex::FormResize()
{
    windowLayout->Place(false);
    // After Place, Label5 is moved back to 22 px above the window's bottom edge.
    ui->Label5->move(ui->Label5->x(), height() - 22);
    picture = BlackPicture(size());
    // Axis text grows with the window up to 15 px: a height of 350 gives 10, and 550 gives 550 /
    // 35 = 15, the same as any taller window.
    axisFontHeight = height() <= 550 ? height() / 35 : 15;
    Draw();
}

double TFormStressIndex::X(int position) const
{
    // Maps a sample index to a column: 0 lands on left and windowLength on right. With left 55,
    // right 595 and windowLength 270, index 135 gives 55 + 135 * 540 / 270 = 325. Draw calls this,
    // through its markers and curves, only when windowLength > 0.
    return left + double(position) * (right - left) / frame.windowLength;
}

void TFormStressIndex::Draw()
{
    // Draw can run before any resize, for example from SetLineWidth, so the picture is made here
    // when it does not exist yet.
    if (picture.isNull())
        picture = BlackPicture(size());
    const int h = picture.height();
    QPainter g(&picture);
    g.fillRect(picture.rect(), Qt::black);
    // These columns are stored in members because X reads them for each marker and curve point.
    left = 55;
    right = picture.width() - 5;
    const bool transp = analysis.TranspulmonaryFit();
    // The clamp keeps 100 * scale inside int and keeps a zero or negative scale from collapsing
    // the range: flowScale 0 becomes 1, so the flow axis spans -100 to 100.
    const int f = std::clamp(frame.flowScale, 1, kLargestScale);
    const int p = std::clamp(frame.pressureScale, 1, kLargestScale);
    // Flow takes the top 30 % and pressure starts 30 px lower. For h = 600 the flow area is
    // 5..180, and pressure is 210..550, or 210..537 with the transpulmonary curve.
    const int flowBottom = int(0.3 * h);
    const AxisArea flowArea{5, flowBottom, -100 * f, 100 * f};
    const AxisArea pressureArea{flowBottom + 30, transp ? int(h - 62.5) : h - 50, -20 * p, 60 * p};
    const uint32_t axis = colours[kAxisColour];
    const int pen = int(penWidth);
    // The steps give 10 flow intervals over -100f..100f and 16 pressure intervals over -20p..60p.
    DrawValueAxis(g, flowArea, 20 * f, f, axisFontHeight, axis, pen);
    DrawValueAxis(g, pressureArea, 5 * p, p, axisFontHeight, axis, pen);
    DrawTimeAxis(g, left, right, pressureArea.bottom + 5, frame.windowLength, axis, pen);
    if (frame.windowLength > 0) {
        g.setRenderHint(QPainter::Antialiasing);
        // The markers are painted before the curves, so the curves lie on top of them.
        for (int position : {frame.inspirationStart, frame.inspirationEnd, frame.plateauStart, frame.plateauEnd})
            DrawMarker(g, position, pressureArea.bottom);
        DrawCurve(g, flowArea, frame.flow, colours[kFlowColour]);
        DrawCurve(g, pressureArea, frame.paw, colours[kPawColour]);
        if (transp)
            DrawCurve(g, pressureArea, frame.ptransp, colours[kPtranspColour]);
    }
    g.end();
    ui->ImageStressIndex->setPixmap(QPixmap::fromImage(picture));
}

void TFormStressIndex::DrawMarker(QPainter& g, int position, int bottom)
{
    const double x = X(position);
    g.setPen(QPen(FromColorRef(colours[kTimeRefColour]), int(penWidth)));
    g.drawLine(QPointF(x, 5), QPointF(x, bottom));
}

void TFormStressIndex::DrawCurve(QPainter& g, const AxisArea& area, const std::vector<double>& values,
                                 uint32_t colour)
{
    QPolygonF line;
    line.reserve(int(values.size()));
    // Each sample becomes one vertex: its index gives the x and its value, through the area, gives
    // the y.
    for (size_t i = 0; i < values.size(); ++i)
        line << QPointF(X(int(i)), area.Y(values[i]));
    g.setPen(QPen(FromColorRef(colour), int(penWidth)));
    g.drawPolyline(line);
}
