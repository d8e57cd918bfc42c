/*
 * Shows a Campbell analysis as coloured text groups over a black picture of the breath's
 * pressure-volume loop, with its work areas filled between the lung and chest-wall lines. Frames
 * reach Show through ResetPublished and RefreshPublished; Show keeps the frame so that a resize or
 * a new line width repaints the same breath. DrawDiagram lays the plot out above the result
 * labels, clips those labels out, and paints fills, axes, loop, guide lines and volume numbers in
 * a fixed order before handing the image to ImageCampbell. DiagramFrame and VolumeNumberBoxes keep
 * where the last drawing put things.
 */
#include "analysis/qt/TFormCampbell.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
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
#include "ui_FormCampbell.h"

namespace {

using Campbell = CampbellAnalysis;
using Breath = CampbellAnalysis::Breath;

constexpr uint32_t kAxisColour = 0x464646;
using namespace NamedColour;
constexpr int kTickLength = CampbellDiagramFrame::kTickLength;
constexpr int kLabelGap = 10;
constexpr int kLowestPressure = CampbellDiagramFrame::kLowestPressure;
constexpr int kHighestPressure = CampbellDiagramFrame::kHighestPressure;
constexpr int kHighestVolume = CampbellDiagramFrame::kHighestVolume;
constexpr int kInspiratorySamplesToDraw = 64;
// Keeps the value ranges (90 times the pressure scale) well inside int.
constexpr int kLargestScale = 1 << 20;

// Builds a pen of the given width from a colour value of the kind FromColorRef takes.
QPen Pen(uint32_t colour, int width = 1) { return QPen(FromColorRef(colour), width); }

} // namespace

// setupUi must run first, since the layout is built on ui->ImageCampbell and the groups take their
// labels from ui; showError and askChestWallCompliance are set before the compliance controls,
// which are built from them.
TFormCampbell::TFormCampbell(QWidget* owner, CampbellAnalysis& analysis_,
                             std::function<void(int16_t)> syncPtpChestWallCompliance)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::FormCampbell>()), analysis(analysis_)
{
    ui->setupUi(this);
    windowLayout = std::make_unique<AnalysisWindowLayout>(this, ui->ImageCampbell);

    // The array is indexed by the result constants, so ShowTexts, looping up to kResultCount,
    // pairs each result text with its own labels; the last number is the group's leftward shift
    // while the RR box is ticked.
    groups[Campbell::kInsp] = {ui->Label6, ui->Label8, ui->Label21, 0xFF0000, 0xFF0000, 75};
    groups[Campbell::kEsp] = {ui->Label9, ui->Label10, ui->Label13, 0x00C800, 0x00FF00, 65};
    groups[Campbell::kEspAct] = {ui->Label11, ui->Label12, ui->Label17, 0x008C00, 0x008000, 50};
    groups[Campbell::kPeepi] = {ui->Label3, ui->Label4, ui->Label14, kWhite, kWhite, 52};
    groups[Campbell::kElast] = {ui->Label2, ui->Label5, ui->Label15, 0x808000, 0x808000, 42};
    groups[Campbell::kElastNeg] = {ui->Label55, ui->Label56, ui->Label16, 0xFF8000, 0xFF8000, 20};
    // All three labels of a group get the group's shift, so Place moves them together.
    for (const Group& g : groups) {
        SetFont(g.caption, "Tahoma", 14);
        SetFont(g.value, "Tahoma", 20);
        SetFont(g.unit, "Tahoma", 11);
        SetTextColour(g.caption, g.colour);
        SetTextColour(g.value, g.colour);
        SetTextColour(g.unit, g.unitColour);
        for (QWidget* w : {g.caption, g.value, g.unit})
            windowLayout->Anchor(w, true, g.perMinuteShift);
    }
    SetTextColour(ui->Label18, kGrey);
    SetTextColour(ui->Label7, kGrey);
    SetTextColour(ui->Label1, kWhite);
    // The texts stand over the diagram: each on a black ground of its own, so that a value reads
    // over a work area of its own colour and the axis numbers do not run through a caption.
    for (const Group& g : groups)
        for (TStaticTextLabel* label : {g.caption, g.value, g.unit})
            label->SetBacking(Qt::black);
    for (TStaticTextLabel* label : {ui->Label18, ui->Label7, ui->Label1})
        label->SetBacking(Qt::black);
    windowLayout->Anchor(ui->RRCheck, true);
    windowLayout->Anchor(ui->Label18, true);
    for (QWidget* w : {static_cast<QWidget*>(ui->Label7), static_cast<QWidget*>(ui->Label1),
                       static_cast<QWidget*>(ui->CcwSelectorPanel)})
        windowLayout->Anchor(w, false);
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(ui->RRCheck, &QCheckBox::clicked, this, &TFormCampbell::RRCheckClick);
    connect(ui->BitBtn1, &QToolButton::clicked, this, &TFormCampbell::BitBtn1Click);

    // Public members, so tests can replace them before the controls use them.
    showError = ChestWallComplianceControls::ErrorBox(this);
    askChestWallCompliance = ChestWallComplianceControls::InputBox(this);
    // Ties the analysis's compliance value to Label1, the up and down buttons and Label7, and
    // passes on the forwarder that keeps the PTP window in step.
    compliance = new ChestWallComplianceControls(analysis.Compliance(), ui->Label1, ui->up, ui->down,
                                                 std::move(syncPtpChestWallCompliance), askChestWallCompliance,
                                                 showError, ui->Label7);
    // Shows the analysis's current frame at once, with isVisible() as the draw flag.
    Reset();
}

TFormCampbell::~TFormCampbell() = default;

void TFormCampbell::Reset()
{
    // Show is the callback; isVisible() tells whether the picture is drawn as well as the texts.
    ResetPublished(analysis, isVisible(), [this](const CampbellAnalysis::Frame& f, bool draw) { Show(f, draw); });
}

void TFormCampbell::RefreshIfPending()
{
    RefreshPublished(analysis, isVisible(), [this](const CampbellAnalysis::Frame& f, bool draw) { Show(f, draw); });
}

// The copy in frame is what every later DrawDiagram paints, whatever the analysis holds by then.
void TFormCampbell::Show(const CampbellAnalysis::Frame& f, bool draw)
{
    frame = f;
    ShowTexts(frame);
    if (draw)
        DrawDiagram();
}

void TFormCampbell::BitBtn1Click()
{
    SendScreenshot(this, ScreenshotSource::Campbell);
}

// Every group gets the same unit text; only the value differs per result.
void TFormCampbell::ShowTexts(const CampbellAnalysis::Frame& f)
{
    for (int r = 0; r < Campbell::kResultCount; ++r) {
        groups[r].value->setText(QString::fromStdString(f.valueTexts[r]));
        groups[r].unit->setText(QString::fromStdString(f.unitText));
    }
}

// The analysis is told first, so that Shown() already returns texts in the chosen unit; Place then
// shifts the groups by their perMinuteShift.
void TFormCampbell::RRCheckClick()
{
    analysis.RRCheckClick(ui->RRCheck->isChecked());
    windowLayout->Place(ui->RRCheck->isChecked());
    ShowTexts(analysis.Shown());
}

void TFormCampbell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// Place runs before the redraw so that ResultsArea sees the labels' new places. Font heights
// follow the size up to a limit: a 400 px high window gives 400/40 = 10, a 600 px wide one 600/60
// = 10; beyond 550 and 900 px they stay at 14 and 15.
void TFormCampbell::FormResize()
{
    windowLayout->Place(ui->RRCheck->isChecked());
    picture = BlackPicture(size());
    verticalAxisFontHeight = height() <= 550 ? height() / 40 : 14;
    horizontalAxisFontHeight = width() <= 900 ? width() / 60 : 15;
    DrawDiagram();
}

// Union of the geometries of every group's three labels; a QRect starts empty, so the first |=
// takes the first label's rectangle as it is.
QRect TFormCampbell::ResultsArea() const
{
    QRect area;
    for (const Group& g : groups)
        for (const QWidget* w : {static_cast<const QWidget*>(g.caption), static_cast<const QWidget*>(g.value),
                                 static_cast<const QWidget*>(g.unit)})
            area |= w->geometry();
    return area;
}

void TFormCampbell::DrawDiagram()
{
    // Before the first resize there is no picture yet.
    if (picture.isNull())
        picture = BlackPicture(size());
    QPainter g(&picture);
    g.fillRect(picture.rect(), Qt::black);
    DrawProgramLogo(g, QPoint(5, 5));
    const Breath& b = frame.breath;
    // The scale of the breath drawn; with none, the one in force.
    const int p = std::clamp(b.Count() > 0 ? b.pressureScale : analysis.GetPressureScale(), 1, kLargestScale);
    const int c = Campbell::kVolumeScale;
    // The diagram and its numbers above the result groups, and nothing of a breath out of its
    // range drawn under them.
    const QRect results = ResultsArea();
    // The diagram's lower bound is the top of the results, or the whole height when there are
    // none; the frame is stored so DiagramFrame() reports it.
    diagramFrame = Plot::For(picture.width(), picture.height(), results.isEmpty() ? picture.height() : results.top(),
                             horizontalAxisFontHeight, p, c);
    const Plot& plot = diagramFrame;
    // Everything painted after this skips the labels' rectangle, so no fill or line lies under a
    // result text.
    g.setClipRegion(QRegion(picture.rect()).subtracted(results));

    // The breath is drawn only when lastInspiratory is at least 64; with 63, only the axes and
    // numbers appear.
    const bool drawBreath = b.lastInspiratory > kInspiratorySamplesToDraw - 1;
    // The work areas and the breath are antialiased, through the pixel centres; the axes are not.
    const auto antialiased = [&g](bool on) {
        g.setRenderHint(QPainter::Antialiasing, on);
        g.resetTransform();
        if (on)
            g.translate(0.5, 0.5);
    };
    // The fills go first so that the axes drawn next lie over them.
    if (drawBreath) {
        antialiased(true);
        FillWorkAreas(g, plot);
        antialiased(false);
    }
    DrawVolumeAxis(g, plot);
    DrawPressureAxis(g, plot, p);
    if (drawBreath) {
        antialiased(true);
        DrawPeepiRectangle(g, plot);
        // Both parts include sample lastInspiratory, so the two polylines meet; the last sample,
        // Count() - 1, is never drawn.
        DrawLoopPart(g, plot, 0, b.lastInspiratory, 0x00FFFF);
        DrawLoopPart(g, plot, b.lastInspiratory, b.Count() - 2, 0x00C8C8);
        // Both guide lines start at the origin; their top ends lie left and right of the first Pes
        // sample by the elastance times the top volume.
        DrawGuideLine(g, plot, -kHighestVolume * c * b.lungElastance, 0xAAAAAA);
        DrawGuideLine(g, plot, kHighestVolume * c * b.chestWallElastance, 0xAAAAAA);
        antialiased(false);
    }
    // Last: a breath with effort runs left of the axis, over where its numbers stand.
    DrawVolumeNumbers(g, plot);
    // The painter must end before the image is turned into a pixmap.
    g.end();
    ui->ImageCampbell->setPixmap(QPixmap::fromImage(picture));
}

// Inspiration fills pairs j = 1 to e - 1 between P and the lung line; with e = 3, the pairs (0,1)
// and (1,2). Expiration fills pairs from j = e + 1 to Count() - 2, split in two bands whose edges
// and colours depend on whether sample j is active.
void TFormCampbell::FillWorkAreas(QPainter& g, const Plot& plot)
{
    const Breath& b = frame.breath;
    const int e = b.lastInspiratory;
    for (int j = 1; j <= e - 1; ++j)
        FillBand(g, plot, &Breath::P, &Breath::Lung, j, 0x960000);
    for (int j = e + 1; j <= b.Count() - 2; ++j) {
        if (b.Active(j)) {
            FillBand(g, plot, &Breath::Lung, &Breath::ChestWall, j, 0x00C800);
            FillBand(g, plot, &Breath::ChestWall, &Breath::P, j, 0x008C00);
        } else {
            FillBand(g, plot, &Breath::Lung, &Breath::P, j, 0x00C800);
            FillBand(g, plot, &Breath::P, &Breath::ChestWall, j, 0xFF8000);
        }
    }
}

// The band between two edges over the pair (s_(j-1), s_j), one horizontal line per pixel row.
void TFormCampbell::FillBand(QPainter& g, const Plot& plot, Edge from, Edge to, int j, uint32_t colour)
{
    const Breath& b = frame.breath;
    const int64_t rowA = plot.Y(b.V(j - 1)), rowB = plot.Y(b.V(j));
    const int64_t fromA = plot.X((b.*from)(j - 1)), fromB = plot.X((b.*from)(j));
    const int64_t toA = plot.X((b.*to)(j - 1)), toB = plot.X((b.*to)(j));
    // Each row line covers its span from centre to centre, so its two end pixels are blended.
    QPen pen = Pen(colour);
    pen.setCapStyle(Qt::FlatCap);
    g.setPen(pen);
    if (rowA == rowB) {
        g.drawLine(int(std::min(fromA, fromB)), int(rowA), int(std::max(toA, toB)), int(rowA));
        return;
    }
    // Only the rows of the picture.
    const int64_t first = std::max<int64_t>(std::min(rowA, rowB), 0);
    const int64_t last = std::min<int64_t>(std::max(rowA, rowB), picture.height() - 1);
    for (int64_t row = first; row <= last; ++row) {
        const int64_t x1 = fromA + (fromB - fromA) * (row - rowA) / (rowB - rowA);
        const int64_t x2 = toA + (toB - toA) * (row - rowA) / (rowB - rowA);
        g.drawLine(int(x1), int(row), int(x2), int(row));
    }
}

// Ticks every 100 volume units, scaled by c, from 0 up to but not including kHighestVolume.
void TFormCampbell::DrawVolumeAxis(QPainter& g, const Plot& plot)
{
    const int c = Campbell::kVolumeScale;
    g.setPen(Pen(kAxisColour, int(penWidth)));
    g.drawLine(plot.x0, plot.top, plot.x0, plot.bottom);
    for (int v = 0; v < kHighestVolume * c; v += 100 * c) {
        const int y = plot.Y(v);
        g.drawLine(plot.x0, y, plot.x0 - kTickLength, y);
    }
}

// Each number on a black ground of its own, so that no fill or line of the breath crosses a digit.
void TFormCampbell::DrawVolumeNumbers(QPainter& g, const Plot& plot)
{
    const int c = Campbell::kVolumeScale;
    g.setPen(Pen(kAxisColour, int(penWidth)));
    g.setFont(LineHeightFont("Arial", verticalAxisFontHeight));
    const int gap = AxisLabelGap(g.fontMetrics());
    const int labelRight = plot.x0 - kTickLength;
    volumeNumberBoxes.clear();
    int lastLabel = 0;
    for (int v = 0; v < kHighestVolume * c; v += 100 * c) {
        const int y = plot.Y(v);
        if (v == 0 || std::abs(y - lastLabel) > gap) {
            const QRect place(0, y - 5, labelRight, verticalAxisFontHeight + 4);
            const QString text = QString::number(v / c);
            const QRect ground = g.boundingRect(place, Qt::AlignRight | Qt::AlignTop, text).adjusted(-1, 0, 1, 0) & place;
            g.fillRect(ground, Qt::black);
            g.drawText(place, Qt::AlignRight | Qt::AlignTop, text);
            volumeNumberBoxes.push_back(ground);
            lastLabel = y;
        }
    }
}

// Ticks fall every 5 pressure units, scaled, and read value / pressureScale: with a scale of 10,
// ticks at ±50, ±100 read 5 and 10. From the labelled zero each direction walks up to but not
// including its end, labelling a tick only when it lies more than kLabelGap pixels from the last
// label on that side. Each label box is six font heights wide: 60 px at height 10.
void TFormCampbell::DrawPressureAxis(QPainter& g, const Plot& plot, int pressureScale)
{
    const int step = 5 * pressureScale;
    g.setPen(Pen(kAxisColour, int(penWidth)));
    g.setFont(LineHeightFont("Arial", horizontalAxisFontHeight));
    g.drawLine(plot.left, plot.bottom, plot.right, plot.bottom);
    const int width = 6 * std::max(horizontalAxisFontHeight, 1);
    const auto tick = [&](int value, bool label) {
        const int x = plot.X(value);
        g.drawLine(x, plot.bottom, x, plot.bottom + kTickLength);
        if (label)
            g.drawText(QRect(x - width / 2, plot.bottom + kTickLength, width, horizontalAxisFontHeight + 4),
                       Qt::AlignHCenter | Qt::AlignTop, QString::number(value / pressureScale));
        return x;
    };
    const int zero = tick(0, true);
    for (const int direction : {-1, 1}) {
        const int end = (direction < 0 ? kLowestPressure : kHighestPressure) * pressureScale;
        int lastLabel = zero;
        for (int value = direction * step; direction < 0 ? value > end : value < end; value += direction * step) {
            const bool label = std::abs(plot.X(value) - lastLabel) > kLabelGap;
            const int x = tick(value, label);
            if (label)
                lastLabel = x;
        }
    }
}

// The intrinsic PEEP's work: between the lung and chest-wall lines at the start volume, over Vi.
void TFormCampbell::DrawPeepiRectangle(QPainter& g, const Plot& plot)
{
    const Breath& b = frame.breath;
    const int xLung = plot.X(b.Lung(0)), xChestWall = plot.X(b.ChestWall(0));
    const int yStart = plot.Y(b.peepiVolume), yEnd = plot.Y(double(b.peepiVolume) + b.InspiredVolume());
    g.setPen(Pen(kWhite));
    g.setBrush(Qt::NoBrush);
    g.drawRect(QRect(QPoint(std::min(xLung, xChestWall), std::min(yStart, yEnd)),
                     QPoint(std::max(xLung, xChestWall), std::max(yStart, yEnd))));
}

// Both ends are included; with from greater than to the polyline is empty.
void TFormCampbell::DrawLoopPart(QPainter& g, const Plot& plot, int from, int to, uint32_t colour)
{
    const Breath& b = frame.breath;
    QPolygon line;
    for (int j = from; j <= to; ++j)
        line << QPoint(plot.X(b.P(j)), plot.Y(b.V(j)));
    g.setPen(Pen(colour));
    g.drawPolyline(line);
}

// A line from the diagram origin to the given pressure at the top of the volume range.
void TFormCampbell::DrawGuideLine(QPainter& g, const Plot& plot, double pressure, uint32_t colour)
{
    g.setPen(Pen(colour));
    const double top = kHighestVolume * Campbell::kVolumeScale;
    g.drawLine(plot.X(0), plot.Y(0), plot.X(std::trunc(frame.breath.pes.at(0) + pressure)), plot.Y(top));
}
