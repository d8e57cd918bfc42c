/*
 * Shows a CapnographyAnalysis frame as value labels and as a plot of CO2 against volume, painted
 * into a QImage the size of Image1. The value labels, the captions and the widgets to anchor are
 * looked up by object name from the tables below, so each table name must exist in the form.
 * Frames arrive through Reset, RefreshIfPending and refreshParameters and go to Show, which sets
 * the texts and draws when asked. Draw sets the plot bounds and the pixel-per-unit factors that
 * VolumeX, Co2Y, the mouse handlers and the legends all read, so these are only meaningful after a
 * Draw. PaCO2 changes made from the label or the arrow buttons go to the engine, followed by
 * refreshParameters and a redraw.
 */
#include "analysis/qt/TFormVolumetricCapnography.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/qt/AnalysisWindowLayout.h"
#include "analysis/qt/PublishedFrame.h"
#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"
#include "model/ParameterCatalogue.h"
#include "platform/FormatValue.h"
#include "ui_FormVolumetricCapnography.h"

namespace {

// The length of the frozen reference curve and the range of cursor indexes that get a value text.
constexpr int kGrid = CapnographyAnalysis::kGridSize;
using namespace NamedColour;
constexpr uint32_t kAxisColour = 0x464646;
constexpr uint32_t kMessageColour = 0x873E23;
constexpr uint32_t kCurrentColour = 0x2222B2;
constexpr uint32_t kPhaseThreeColour = 0x86E6F0;
constexpr uint32_t kValueMarkColour = 0x282828;
constexpr uint32_t kPECO2Colour = 0x3C3C3C;
constexpr uint32_t kConstructionColour = 0x666666;
constexpr uint32_t kDeadSpaceColour = 0xAAB220;
constexpr uint32_t kAlveolarColour = 0x00FF00;
constexpr uint32_t kReferenceColour = 0x32CD9A;
constexpr uint32_t kAverageColour = 0x507FFF;
constexpr int kFontHeight = 12;
constexpr int kLegendFontHeight = 15;
// Numbers closer than this to the last one written are left out.
constexpr int kNumberSpacing = 10;
// Parameter ids passed to ParameterCatalogue to get the unit texts for the chosen CO2 unit.
constexpr int kEtCO2Id = 109;
constexpr int kCo2PerMlId = 111;

// A value label's engine text index, its object name, its pixel font size and its colour.
struct ValueLabel
{
    CapnographyAnalysis::Text text;
    const char* name;
    int fontHeight;
    uint32_t colour;
};
// The value labels and their looks, in the engine's text order.
constexpr ValueLabel kValueLabels[CapnographyAnalysis::kTextCount] = {
    {CapnographyAnalysis::kVdVtBohrText, "Label20", 32, 0xFFDAB9},
    {CapnographyAnalysis::kBohrEnghoffText, "Label22", 16, 0xFFDAB9},
    {CapnographyAnalysis::kEtCO2Text, "Label10", 32, 0x0000FF},
    {CapnographyAnalysis::kSIIIText, "Label32", 32, 0x86E6F0},
    {CapnographyAnalysis::kPACO2Text, "Label12", 32, 0x873E23},
    {CapnographyAnalysis::kVCO2Text, "Label8", 16, 0xDB7093},
    {CapnographyAnalysis::kVCO2inspText, "Label35", 16, 0xDB7093},
    {CapnographyAnalysis::kPECO2Text, "Label6", 16, 0x00A5FF},
    {CapnographyAnalysis::kVTalvText, "Label26", 16, 0x00FF00},
    {CapnographyAnalysis::kVDphysText, "Label24", 16, 0xAAB220},
    {CapnographyAnalysis::kVDawText, "Label16", 16, 0xAAB220},
    {CapnographyAnalysis::kVDalvText, "Label18", 16, 0xAAB220},
    {CapnographyAnalysis::kVdawVtText, "Label2", 13, 0xFFDAB9},
    {CapnographyAnalysis::kVdalvVtText, "Label4", 13, 0xFFDAB9},
    {CapnographyAnalysis::kVdalvVtalvText, "Label28", 13, 0xFFDAB9},
};
// Each caption takes its value's colour.
constexpr const char* kCaptions[][2] = {
    {"Label19", "Label20"}, {"Label30", "Label20"}, {"Label38", "Label20"}, {"Label21", "Label22"},
    {"Label9", "Label10"},  {"Label37", "Label10"}, {"Label31", "Label32"}, {"Label39", "Label32"},
    {"Label11", "Label12"}, {"Label40", "Label12"}, {"Label7", "Label8"},   {"Label36", "Label35"},
    {"Label5", "Label6"},   {"Label25", "Label26"}, {"Label23", "Label24"}, {"Label15", "Label16"},
    {"Label17", "Label18"}, {"Label1", "Label2"},   {"Label3", "Label4"},   {"Label27", "Label28"},
};
// The widgets shown or hidden by CheckBox1.
constexpr const char* kAdvanced[] = {"Label1",  "Label2",  "Label3",  "Label4",  "Label5",  "Label6",
                                     "Label7",  "Label8",  "Label15", "Label16", "Label17", "Label18",
                                     "Label21", "Label22", "Label23", "Label24", "Label25", "Label26",
                                     "Label27", "Label28", "Label35", "Label36"};
// Anchored with the arguments true, 0, false; the kTopRight names below are anchored with false.
constexpr const char* kBottomLeft[] = {"Label31", "Label39", "Label32", "Label11", "Label40", "Label12",
                                       "Label1",  "Label2",  "Label3",  "Label4",  "Label5",  "Label6",
                                       "Label7",  "Label8",  "Label15", "Label16", "Label17", "Label18",
                                       "Label23", "Label24", "Label25", "Label26", "Label27", "Label28",
                                       "Label35", "Label36"};
constexpr const char* kTopRight[] = {"PaCO2SelectorPanel", "BreathSelectorPanel", "ScaleSelectorPanel",
                                     "CheckBox1",          "CheckBox2",           "CheckBox3",
                                     "CheckBox4",          "CheckBox5",           "CheckBox6",
                                     "Label42",            "Label43",             "Label44",
                                     "Label45",            "Label46",             "Label54"};

// CO2 axis tick in 0.01 mmHg by unit: 10 mmHg, 1 kPa, 10 %.
int Co2TickStep(int co2Unit)
{
    // Unit 0, and any unit not listed, takes the default step.
    switch (co2Unit) {
    case 1:
        return 750;
    case 2:
        return 713000;
    default:
        return 1000;
    }
}

} // namespace

TFormVolumetricCapnography::TFormVolumetricCapnography(QWidget* owner, CapnographyAnalysis& engine_, int co2Unit_)
    : QWidget(owner, Qt::Window), ui(std::make_unique<Ui::FormVolumetricCapnography>()), engine(engine_),
      co2Unit(co2Unit_), reference(size_t(kGrid), 0.0f)
{
    ui->setupUi(this);
    windowLayout = std::make_unique<AnalysisWindowLayout>(this, ui->Image1, false);
    ask = ChestWallComplianceControls::InputBox(this, QStringLiteral("PaCO2"));
    // The input box and the error box are callables; Label14Click checks each one before calling
    // it, so either may be empty.
    showError = ChestWallComplianceControls::ErrorBox(this);

    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(13);
    setFont(tahoma);
    // Every label is made white first; the value and caption loops below then override their own
    // labels, so they must come after this one.
    for (QLabel* l : findChildren<QLabel*>())
        SetTextColour(l, kWhite);
    for (const ValueLabel& v : kValueLabels) {
        QLabel* l = findChild<QLabel*>(QString::fromLatin1(v.name));
        SetFont(l, "Tahoma", v.fontHeight);
        SetTextColour(l, v.colour);
        // valueLabels is filled in the order of kValueLabels, so ShowTexts can use one index for
        // both.
        valueLabels.push_back(l);
    }
    for (const auto& [caption, value] : kCaptions) {
        // Each caption's value name must appear in kValueLabels, because the colour is read from
        // the entry this search finds.
        const auto* v = std::find_if(std::begin(kValueLabels), std::end(kValueLabels),
                                     [value = value](const ValueLabel& l) { return std::strcmp(l.name, value) == 0; });
        SetTextColour(findChild<QLabel*>(QString::fromLatin1(caption)), v->colour);
    }
    for (const char* name : kAdvanced)
        advanced.push_back(findChild<QWidget*>(QString::fromLatin1(name)));

    const QString co2 = QString::fromStdString(ParameterCatalogue::ParameterUnitText(kEtCO2Id, co2Unit));
    ui->Label37->setText(co2);
    ui->Label40->setText(co2);
    // Label37 and Label40 show the CO2 unit, and Label39 the unit of CO2 per ml; the same CO2 unit
    // text is also the tooltip of three labels.
    ui->Label39->setText(QString::fromStdString(ParameterCatalogue::ParameterUnitText(kCo2PerMlId, co2Unit)));
    for (QLabel* l : {ui->Label5, ui->Label6, ui->Label31})
        l->setToolTip(co2);

    for (const char* name : kBottomLeft)
        windowLayout->Anchor(findChild<QWidget*>(QString::fromLatin1(name)), true, 0, false);
    for (const char* name : kTopRight)
        windowLayout->Anchor(findChild<QWidget*>(QString::fromLatin1(name)), false);
    windowLayout->Anchor(ui->SpeedButton1, true);
    ui->SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    // eventFilter turns mouse events on Image1 into cursor drags and a left release on Label14
    // into a PaCO2 entry.
    ui->Image1->installEventFilter(this);
    ui->Label14->installEventFilter(this);

    ui->CheckBox6->setChecked(engine.IsAutoScale());
    ShowPaCO2(QString::fromStdString(engine.PaCO2Text()));
    ui->Label34->setText(QString::number(engine.GetAverageCount()));

    connect(ui->CheckBox1, &QCheckBox::clicked, this, &TFormVolumetricCapnography::CheckBox1Click);
    // CheckBox3 only switches the current breath curve on or off, so a redraw is all it needs.
    connect(ui->CheckBox3, &QCheckBox::clicked, this, &TFormVolumetricCapnography::CheckBox4Click);
    // The three boxes share a handler that sets auto scale from CheckBox6 and redraws; for
    // CheckBox2 and CheckBox4 the SetAutoScale call repeats the current state.
    for (QCheckBox* c : {ui->CheckBox2, ui->CheckBox4, ui->CheckBox6})
        connect(c, &QCheckBox::clicked, this, &TFormVolumetricCapnography::CheckBox2Click);
    connect(ui->CheckBox5, &QCheckBox::clicked, this, &TFormVolumetricCapnography::CheckBox5Click);
    connect(ui->up, &QToolButton::clicked, this, &TFormVolumetricCapnography::upClick);
    connect(ui->down, &QToolButton::clicked, this, &TFormVolumetricCapnography::downClick);
    connect(ui->upBreathClick, &QToolButton::clicked, this, &TFormVolumetricCapnography::upBreathClickClick);
    connect(ui->downBreathClick, &QToolButton::clicked, this, &TFormVolumetricCapnography::downBreathClickClick);
    connect(ui->upScaleClick, &QToolButton::clicked, this, &TFormVolumetricCapnography::upScaleClickClick);
    connect(ui->downScaleClick, &QToolButton::clicked, this, &TFormVolumetricCapnography::downScaleClickClick);
    connect(ui->SpeedButton1, &QToolButton::clicked, this, &TFormVolumetricCapnography::SpeedButton1Click);

    frame = engine.Shown();
    ShowTexts(frame);
    // FormResize builds the picture and passes its width to the engine before the first Draw.
    FormResize();
}

TFormVolumetricCapnography::~TFormVolumetricCapnography() = default;

void TFormVolumetricCapnography::Reset()
{
    ResetPublished(engine, isVisible(), [this](const CapnographyAnalysis::Frame& f, bool draw) { Show(f, draw); });
}

void TFormVolumetricCapnography::refreshParameters()
{
    // The engine recomputes with the current parameters; a result it publishes is shown and drawn
    // at once, whether or not the window is visible.
    engine.refreshParameters();
    if (engine.TakePending())
        Show(engine.Shown(), true);
}

void TFormVolumetricCapnography::RefreshIfPending()
{
    RefreshPublished(engine, isVisible(), [this](const CapnographyAnalysis::Frame& f, bool draw) { Show(f, draw); });
}

void TFormVolumetricCapnography::ShowWindow()
{
    // Clearing the minimized bit first brings a minimized window back before it is shown and
    // raised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
}

void TFormVolumetricCapnography::Show(const CapnographyAnalysis::Frame& f, bool draw)
{
    frame = f;
    ShowTexts(frame);
    if (draw)
        Draw();
}

void TFormVolumetricCapnography::ShowTexts(const CapnographyAnalysis::Frame& f)
{
    // A frame that is not valid shows "-" in every value label.
    if (!f.valid) {
        ShowNotComputed();
        return;
    }
    for (size_t i = 0; i < valueLabels.size(); ++i)
        valueLabels[i]->setText(QString::fromStdString(f.texts[size_t(kValueLabels[i].text)]));
}

void TFormVolumetricCapnography::ShowNotComputed()
{
    for (QLabel* l : valueLabels)
        l->setText(QStringLiteral("-"));
}

void TFormVolumetricCapnography::ShowPaCO2(const QString& text) { ui->Label14->setText(text); }

void TFormVolumetricCapnography::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

bool TFormVolumetricCapnography::eventFilter(QObject* watched, QEvent* event)
{
    // The release is consumed so that Label14 does not handle it as well.
    if (watched == ui->Label14 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label14Click();
        return true;
    }
    if (watched == ui->Image1) {
        // Only the mouse events below are QMouseEvents.
        const auto* mouse = dynamic_cast<QMouseEvent*>(event);
        // Any other event on Image1 goes to the base filter; press, move and release are consumed
        // below.
        if (!mouse)
            return QWidget::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            VolCO2MouseDown(int(mouse->position().x()));
            return true;
        case QEvent::MouseMove:
            VolCO2MouseMove(int(mouse->position().x()));
            return true;
        case QEvent::MouseButtonRelease:
            VolCO2MouseUp(int(mouse->position().x()));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormVolumetricCapnography::FormResize()
{
    windowLayout->Place(false);
    // A new picture matching the new Image1 size, which also sends its width to the engine, is
    // made before drawing.
    EmptyPicture();
    Draw();
}

void TFormVolumetricCapnography::EmptyPicture()
{
    picture = BlackPicture(ui->Image1->size());
    // Auto scaling on the processing thread measures against this width.
    engine.SetPictureWidth(picture.width());
}

void TFormVolumetricCapnography::CheckBox1Click()
{
    const bool on = ui->CheckBox1->isChecked();
    for (QWidget* w : advanced)
        w->setVisible(on);
}

void TFormVolumetricCapnography::CheckBox4Click() { Draw(); }

void TFormVolumetricCapnography::CheckBox2Click()
{
    engine.SetAutoScale(ui->CheckBox6->isChecked());
    Draw();
}

void TFormVolumetricCapnography::CheckBox5Click()
{
    if (ui->CheckBox5->isChecked()) {
        // The buffer is cleared first so samples past the new copy are zero; the copy writes
        // averaged.size() values into the kGrid floats.
        std::fill(reference.begin(), reference.end(), 0.0f);
        std::copy(frame.averaged.begin(), frame.averaged.end(), reference.begin());
        // The reference keeps its own length until it is captured again: vteAvg 450 gives 450, a
        // negative vteAvg gives 0, and anything above kGrid gives kGrid.
        referenceLength = std::clamp(frame.results.vteAvg, 0, kGrid);
    }
    Draw();
}

void TFormVolumetricCapnography::Label14Click()
{
    // Cancel answers with what the box was opened with, as the label shows it.
    const QString current = ui->Label14->text();
    // With no input box, the current text is submitted again.
    const QString answer = ask ? ask(current).value_or(current) : current;
    std::string shown;
    // On Accepted the engine fills shown with the text the label then displays; the picture is
    // rebuilt so the engine gets the width again before the redraw.
    switch (engine.AcceptPaCO2Text(answer.toStdString(), &shown)) {
    case CapnographyAnalysis::Answer::Accepted:
        ShowPaCO2(QString::fromStdString(shown));
        refreshParameters();
        EmptyPicture();
        Draw();
        break;
    case CapnographyAnalysis::Answer::NotANumber:
        if (showError)
            showError(QStringLiteral("'%1' is not a valid floating point value").arg(answer));
        break;
    case CapnographyAnalysis::Answer::Negative:
        if (showError)
            showError(QStringLiteral("'%1' is not a valid PaCO2").arg(answer));
        break;
    }
}

void TFormVolumetricCapnography::upClick()
{
    engine.UpPaCO2();
    ShowPaCO2(QString::fromStdString(engine.PaCO2Text()));
    refreshParameters();
    Draw();
}

void TFormVolumetricCapnography::downClick()
{
    // The test also stops on NaN, because !(NaN > 0) is true.
    if (!(engine.GetPaCO2mmHg() > 0))
        return;
    engine.DownPaCO2();
    ShowPaCO2(QString::fromStdString(engine.PaCO2Text()));
    refreshParameters();
    Draw();
}

void TFormVolumetricCapnography::upBreathClickClick()
{
    const int n = engine.UpBreath();
    ui->downBreathClick->setVisible(true);
    // A count of 1 is the first step up from 0, when Label33 appears again; a count of 0 hides it
    // and shows "Marked" instead.
    if (n == 1)
        ui->Label33->setVisible(true);
    ui->Label34->setText(QString::number(n));
}

void TFormVolumetricCapnography::downBreathClickClick()
{
    const int n = engine.DownBreath();
    if (n == 0) {
        ui->Label33->setVisible(false);
        ui->downBreathClick->setVisible(false);
        ui->Label34->setText(QStringLiteral("Marked"));
    } else {
        ui->Label34->setText(QString::number(n));
    }
}

void TFormVolumetricCapnography::upScaleClickClick()
{
    engine.UpScale();
    Draw();
}

void TFormVolumetricCapnography::downScaleClickClick()
{
    engine.DownScale();
    Draw();
}

void TFormVolumetricCapnography::VolCO2MouseDown(int x)
{
    if (!ui->CheckBox4->isChecked())
        return;
    Cursor& c = cursors[active];
    c.dragging = true;
    c.x = x;
    // The column is turned back into ml using the last Draw's bounds: with left 20 and pixelsPerMl
    // 0.5, x = 270 gives index 500.
    c.index = int(std::trunc((x - left) / pixelsPerMl));
}

void TFormVolumetricCapnography::VolCO2MouseMove(int x)
{
    Cursor& c = cursors[active];
    if (!ui->CheckBox4->isChecked() || !c.dragging)
        return;
    c.x = x;
    c.index = int(std::trunc((x - left) / pixelsPerMl));
    Draw();
}

void TFormVolumetricCapnography::VolCO2MouseUp(int x)
{
    Cursor& c = cursors[active];
    if (!ui->CheckBox4->isChecked() || !c.dragging)
        return;
    c.dragging = false;
    // A release outside the plot hides this cursor and keeps it active; a release inside moves to
    // the other cursor, so the two cursors are placed in turn.
    if (x < left || x > right)
        c.x = -1;
    else
        active = 1 - active;
    Draw();
}

void TFormVolumetricCapnography::SpeedButton1Click() { SavePicture(); }

void TFormVolumetricCapnography::SavePicture()
{
    SendScreenshot(this, ScreenshotSource::Capnography);
}

// Both mappings truncate toward zero. The CO2 axis counts hundredths, so with bottom 470, top 5
// and scale 60, pixelsPerCo2 is 465 / 6000 = 0.0775, and 40 mmHg maps to 470 - 4000 * 0.0775 =
// 160.
int TFormVolumetricCapnography::VolumeX(double ml) const { return int(std::trunc(left + ml * pixelsPerMl)); }

int TFormVolumetricCapnography::Co2Y(double mmHg) const { return int(std::trunc(bottom - 100 * mmHg * pixelsPerCo2)); }

double TFormVolumetricCapnography::AveragedAt(int index) const
{
    // An index outside the averaged curve reads as 0.
    return index >= 0 && size_t(index) < frame.averaged.size() ? frame.averaged[size_t(index)] : 0.0;
}

void TFormVolumetricCapnography::SetPen(QPainter& g, uint32_t colour)
{
    // Widths below 1, including 0, are raised to 1.
    g.setPen(QPen(FromColorRef(colour), std::max(1, int(penWidth))));
}

void TFormVolumetricCapnography::Draw()
{
    // The picture is rebuilt whenever Image1's size has changed since it was made.
    if (picture.isNull() || picture.size() != ui->Image1->size().expandedTo(QSize(1, 1)))
        EmptyPicture();
    QPainter g(&picture);
    g.fillRect(picture.rect(), Qt::black);
    // The caption helpers fill this list again on every Draw.
    captions.clear();
    const int scale = std::max(engine.GetScale(), 1);
    left = 20;
    right = picture.width() - 10;
    top = 5;
    bottom = picture.height() - 30;
    // The x axis spans 10 * scale ml and the y axis 100 * scale hundredths. With a picture 620 px
    // wide and scale 60, 590 px cover 600 ml, about 0.98 px per ml.
    pixelsPerMl = double(right - left) / (10.0 * scale);
    pixelsPerCo2 = double(bottom - top) / (100.0 * scale);

    // Without a breath, or with an invalid frame, only the engine's message is drawn, at 10 ml and
    // centred on the zero CO2 line; the cursors are drawn in every case.
    if (!frame.hasBreath || !frame.valid) {
        g.setFont(LineHeightFont("Arial", kFontHeight));
        SetPen(g, kMessageColour);
        const QFontMetrics m(g.font());
        g.drawText(VolumeX(10), Co2Y(0) + (m.ascent() - m.descent()) / 2, QString::fromStdString(frame.message));
    } else if (!frame.longExpiration) {
        DrawAxes(g);
    } else {
        DrawAxes(g);
        DrawConstruction(g);
    }
    DrawCursors(g);
    g.end();
    ui->Image1->setPixmap(QPixmap::fromImage(picture));
}

void TFormVolumetricCapnography::DrawAxes(QPainter& g)
{
    const int scale = std::max(engine.GetScale(), 1);
    g.setFont(LineHeightFont("Arial", kFontHeight));
    const QFontMetrics m(g.font());
    SetPen(g, kAxisColour);
    g.drawLine(left, bottom, right, bottom);
    // The first tick always gets a number because lastNumber starts far away; after that, a number
    // is skipped when it would lie within kNumberSpacing pixels of the last one written.
    int lastNumber = -1000000;
    for (int v = 0; v < 10 * scale; v += 100) {
        const int x = VolumeX(v);
        g.drawLine(x, bottom, x, bottom + 3);
        if (std::abs(x - lastNumber) > kNumberSpacing) {
            const QString n = QString::number(v);
            g.drawText(x - m.horizontalAdvance(n) / 2, bottom + 4 + m.ascent(), n);
            lastNumber = x;
        }
    }
    g.drawLine(left, top, left, bottom);
    // Both values are at least 1, so the loop always advances and the division is never by zero.
    // The tick counter is 64-bit so that 100 * scale is not computed in int.
    const int step = std::max(Co2TickStep(co2Unit), 1);
    const int divisor = std::max(int(engine.Co2StripScale()), 1);
    lastNumber = 1000000;
    for (int64_t c = 0; c < 100 * int64_t(scale); c += step) {
        // Ticks are placed straight from hundredths with pixelsPerCo2, and their number is the
        // tick value divided by Co2StripScale.
        const int y = int(std::trunc(bottom - c * pixelsPerCo2));
        g.drawLine(left - 3, y, left, y);
        if (std::abs(y - lastNumber) > kNumberSpacing) {
            const QString n = QString::number(c / divisor);
            g.drawText(left - 4 - m.horizontalAdvance(n), y - 5, n);
            lastNumber = y;
        }
    }
}

void TFormVolumetricCapnography::DrawConstruction(QPainter& g)
{
    // The current breath is drawn point by point from its volume and CO2 arrays whenever CheckBox3
    // is checked, even before any breath is averaged.
    if (ui->CheckBox3->isChecked()) {
        QPolygon line;
        for (size_t i = 0; i < frame.breathVolume.size(); ++i)
            line << QPoint(VolumeX(frame.breathVolume[i]), Co2Y(frame.breathCo2[i]));
        SetPen(g, kCurrentColour);
        g.drawPolyline(line);
        DrawLegend(g, QStringLiteral("CO2"), kCurrentColour, -20);
    }
    // Everything after this needs a valid frame with at least one averaged breath.
    if (!frame.valid || frame.breathCount < 1)
        return;
    const CapnographyAnalysis::Results& r = frame.results;
    const double paco2 = engine.GetPaCO2mmHg();
    const double vte = r.vteAvg;
    if (ui->CheckBox2->isChecked() && std::isfinite(r.siii)) {
        // Points on the fitted phase III line: r.paco2 at x3, rising by siii per ml; the line runs
        // from phase3First to phase3Last.
        const auto at = [&](double v) { return QPoint(VolumeX(v), Co2Y(r.paco2 + r.siii * (v - r.x3))); };
        SetPen(g, kPhaseThreeColour);
        g.drawLine(at(r.phase3First), at(r.phase3Last));
        DrawLegend(g, QStringLiteral("Phase III"), kPhaseThreeColour, 110);
    }
    // The levels' captions share a column beside the curve's end: levels a few mmHg apart would
    // print them over each other, and a curve ending at the right edge would cut them. A breath
    // without volume has no PECO2, a fit that failed no PACO2: their lines and captions are left out.
    struct Level { QString text; double value; uint32_t colour; };
    std::vector<Level> levels;
    if (std::isfinite(r.peco2))
        levels.push_back({QStringLiteral("PECO2"), r.peco2, kPECO2Colour});
    if (std::isfinite(r.paco2))
        levels.push_back({QStringLiteral("PACO2"), r.paco2, kConstructionColour});
    // PaCO2 is always listed last, after PECO2 and PACO2 when they are finite.
    levels.push_back({QStringLiteral("PaCO2"), paco2, kConstructionColour});
    std::vector<QString> levelTexts;
    std::vector<double> levelValues;
    for (const Level& l : levels) {
        levelTexts.push_back(l.text);
        levelValues.push_back(l.value);
    }
    // The caption boxes are placed 10 ml right of the tidal volume, before any level is drawn.
    const std::vector<QRect> levelBoxes = LevelCaptionBoxes(levelTexts, levelValues, vte + 10);
    // Vertical marks at the tidal volume and at VDaw rise from zero to PaCO2, and the two spans
    // below are drawn along the PaCO2 level.
    DrawValueMark(g, vte, paco2, kValueMarkColour);
    DrawValueMark(g, r.vdaw, paco2, kValueMarkColour);
    DrawSpan(g, 0, r.vdaw, paco2, kConstructionColour, kDeadSpaceColour, QStringLiteral("VDaw"));
    DrawSpan(g, r.vdaw, vte, paco2, kConstructionColour, kAlveolarColour, QStringLiteral("VTalv"));
    for (size_t i = 0; i < levels.size(); ++i) {
        DrawLevelLine(g, levels[i].value, 0, vte, levels[i].colour);
        DrawLevelCaption(g, levels[i].text, levels[i].colour, levelBoxes[i]);
    }
    if (ui->CheckBox5->isChecked())
        DrawPolyline(g, reference.data(), referenceLength, kReferenceColour);
    // The averaged curve is drawn up to vteAvg points, limited by the size of the array.
    DrawPolyline(g, frame.averaged.data(), std::min(r.vteAvg, int(frame.averaged.size())), kAverageColour);
    DrawLegend(g, QStringLiteral("Avg. CO2"), kAverageColour, 35);
}

void TFormVolumetricCapnography::DrawCursors(QPainter& g)
{
    if (!ui->CheckBox4->isChecked())
        return;
    g.setFont(LineHeightFont("Arial", kFontHeight));
    for (const Cursor& c : cursors) {
        if (c.x < 0)
            continue;
        // A cursor's column is worked out again from its index, so it follows rescaling; a cursor
        // outside the plot is skipped.
        const int x = VolumeX(c.index);
        if (x < left || x > right)
            continue;
        SetPen(g, kWhite);
        g.drawLine(x, bottom, x, top);
        if (c.index < 0 || c.index >= kGrid)
            continue;
        const double a = AveragedAt(c.index);
        char text[64];
        std::snprintf(text, sizeof text, "V: %d  AvgCO2: %3.2f", c.index, a / engine.Co2DisplayFactor());
        QString t = QString::fromLatin1(text);
        t.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
        // The text sits at the curve's height at that volume, but never less than 10 px above the
        // bottom.
        const int above = int(std::max(10.0, a * pixelsPerCo2 - 5));
        g.drawText(x + 10, bottom - above, t);
    }
}

void TFormVolumetricCapnography::DrawPolyline(QPainter& g, const float* values, int count, uint32_t colour)
{
    QPolygon line;
    // The array index is used as the volume in ml.
    for (int k = 0; k < count; ++k)
        line << QPoint(VolumeX(k), Co2Y(values[k]));
    SetPen(g, colour);
    g.drawPolyline(line);
}

void TFormVolumetricCapnography::DrawValueMark(QPainter& g, double volume, double upTo, uint32_t colour)
{
    SetPen(g, colour);
    g.drawLine(VolumeX(volume), Co2Y(0), VolumeX(volume), Co2Y(upTo));
}

void TFormVolumetricCapnography::DrawLevelLine(QPainter& g, double level, double from, double to, uint32_t colour)
{
    SetPen(g, colour);
    g.drawLine(VolumeX(from), Co2Y(level), VolumeX(to), Co2Y(level));
}

QRect TFormVolumetricCapnography::PictureRect() const { return ui->Image1->geometry(); }

std::vector<QRect> TFormVolumetricCapnography::LevelCaptionBoxes(const std::vector<QString>& texts,
                                                                 const std::vector<double>& levels, double volume) const
{
    const QFontMetrics m(LineHeightFont("Arial", kFontHeight));
    std::vector<QRect> wanted;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The text at the volume's x, vertically centred on the level.
        const int baseline = Co2Y(levels[i]) + (m.ascent() - m.descent()) / 2;
        wanted.emplace_back(VolumeX(volume), baseline - m.ascent(), m.horizontalAdvance(texts[i]), m.height());
    }
    // The wanted boxes, each at the volume's column and centred on its level, go to
    // PlaceCaptionColumn together with the picture's bounds.
    return PlaceCaptionColumn(wanted, picture.rect());
}

void TFormVolumetricCapnography::DrawLevelCaption(QPainter& g, const QString& text, uint32_t colour, const QRect& box)
{
    g.setFont(LineHeightFont("Arial", kFontHeight));
    SetPen(g, colour);
    g.drawText(box.left(), box.top() + QFontMetrics(g.font()).ascent(), text);
    // The drawn box is recorded with its text in captions.
    captions.push_back({text, box});
}

void TFormVolumetricCapnography::DrawSpan(QPainter& g, double from, double to, double level, uint32_t lineColour,
                                          uint32_t textColour, const QString& text)
{
    // Each end is pulled in by 2 px; a span that is empty after that, such as one from 0 to a VDaw
    // of 0, is not drawn.
    const int x1 = VolumeX(from) + 2, x2 = VolumeX(to) - 2;
    if (x2 <= x1)
        return;
    const int y = Co2Y(level);
    SetPen(g, lineColour);
    g.drawLine(x1, y - 2, x1, y + 2);
    g.drawLine(x2, y - 2, x2, y + 2);
    g.drawLine(x1, y, x2, y);
    g.setFont(LineHeightFont("Arial", kFontHeight));
    const QFontMetrics m(g.font());
    const int width = m.horizontalAdvance(text);
    // The text is written only if it fits between the end marks, and then 1.2 line heights above
    // the line.
    if (width < x2 - x1 - 2) {
        SetPen(g, textColour);
        const QPoint at((x1 + x2 - width) / 2, int(y - 1.2 * m.height()));
        g.drawText(at.x(), at.y() + m.ascent(), text);
        captions.push_back({text, QRect(at, QSize(width, m.height()))});
    }
}

void TFormVolumetricCapnography::DrawLegend(QPainter& g, const QString& text, uint32_t colour, int offset)
{
    g.setFont(LineHeightFont("Arial", kLegendFontHeight));
    const QFontMetrics m(g.font());
    // The legends share one column, shifted by their offsets (-20, 35, 110). For example, vteAvg
    // 490, pixelsPerMl 1, a width of 620 and offset 35 give 500 - 310 + 35 = 225.
    const int x = int(std::trunc((frame.results.vteAvg + 10) * pixelsPerMl)) - picture.width() / 2 + offset;
    // Centred on the line, and raised where the picture's bottom edge would cut the text.
    const int y = std::min(int(std::trunc(picture.height() - 5 - 30 * pixelsPerCo2)),
                           picture.height() - 1 - m.height() + m.height() / 2);
    SetPen(g, colour);
    g.drawLine(x - 10, y, x, y);
    const int baseline = y + (m.ascent() - m.descent()) / 2;
    g.drawText(x, baseline, text);
    captions.push_back({text, QRect(x, baseline - m.ascent(), m.horizontalAdvance(text), m.height())});
}
