/*
 * Shows a long-pause analysis as two halves, inspiratory and expiratory, each with its axes,
 * curves, cursor and texts, beside four coloured value groups. Two timers run while shown: a 10 ms
 * one paints the picture the engine composes, skipping it when lastDrawn already shows it, and a
 * 250 ms one recomputes the parameters and refreshes the labels unless drawingSuspended says not
 * to. The engine must know the image size before it composes, so it is told at construction, on
 * resize and before every draw.
 */
#include "analysis/qt/TFormLongPauseMeassurement.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include "analysis/qt/SignalPicture.h"
#include "gui/TStripImage.h"
#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"
#include "ui_FormLongPauseMeassurement.h"

namespace {

using namespace NamedColour;
constexpr uint32_t kAxisColour = 0x666666;
constexpr int kDrawMilliseconds = 10;
constexpr int kParamMilliseconds = 250;

QString Text(const std::string& s) { return QString::fromStdString(s); }

} // namespace

// Both timers are made here; each handler checks visibility itself.
TFormLongPauseMeassurement::TFormLongPauseMeassurement(QWidget* owner, LongPauseAnalysis& engine_,
                                                       const std::string& settingsFileName, bool reviewProgram)
    : ManoeuvreWindow(owner, settingsFileName, reviewProgram), ui(std::make_unique<Ui::FormLongPauseMeassurement>()),
      engine(engine_), drawTimer(TimerWhileShown(kDrawMilliseconds, [this] { DrawTimerTimer(); })),
      paramTimer(TimerWhileShown(kParamMilliseconds, [this] { ParamTimerTimer(); }))
{
    ui->setupUi(this);
    // Two groups take the Ptransp colour and two fuchsia; each group's name, value and unit share
    // one colour.
    struct Group
    {
        QLabel *name, *value, *unit;
        uint32_t colour;
    };
    const Group groups[] = {
        {ui->Label19, ui->Label20, ui->Label21, colours[kPtranspColour]},
        {ui->Label22, ui->Label23, ui->Label24, colours[kPtranspColour]},
        {ui->Label6, ui->Label7, ui->Label8, kFuchsia},
        {ui->Label10, ui->Label11, ui->Label12, kFuchsia},
    };
    for (const Group& g : groups) {
        SetFont(g.name, "Tahoma", 18);
        SetFont(g.value, "Tahoma", 48);
        SetFont(g.unit, "Tahoma", 12);
        for (QLabel* l : {g.name, g.value, g.unit})
            SetTextColour(l, g.colour);
    }
    // Stays hidden until a frame says snapshotVisible.
    SetTextColour(ui->Label1, kTeal);
    ui->Label1->hide();
    for (QLabel* l : {ui->Label2, ui->Label3, ui->Label4, ui->Label13})
        SetTextColour(l, kWhite);
    SetArrowGlyph(ui->LeftArrow, Arrow::Left, false);
    SetArrowGlyph(ui->RightArrow, Arrow::Right, false);
    SetArrowGlyph(ui->LeftArrowExp, Arrow::Left, false);
    SetArrowGlyph(ui->RightArrowExp, Arrow::Right, false);
    ui->ScreenshotButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    KeysToWindow({ui->LeftArrow, ui->RightArrow, ui->LeftArrowExp, ui->RightArrowExp, ui->CheckBoxInspAuto,
                  ui->CheckBoxExpPause, ui->ScreenshotButton});

    connect(ui->LeftArrow, &QToolButton::clicked, this, &TFormLongPauseMeassurement::LeftArrowClick);
    connect(ui->RightArrow, &QToolButton::clicked, this, &TFormLongPauseMeassurement::RightArrowClick);
    connect(ui->LeftArrowExp, &QToolButton::clicked, this, &TFormLongPauseMeassurement::LeftArrowExpClick);
    connect(ui->RightArrowExp, &QToolButton::clicked, this, &TFormLongPauseMeassurement::RightArrowExpClick);
    connect(ui->CheckBoxInspAuto, &QCheckBox::clicked, this, &TFormLongPauseMeassurement::CheckBoxInspAutoClick);
    connect(ui->CheckBoxExpPause, &QCheckBox::clicked, this, &TFormLongPauseMeassurement::CheckBoxExpPauseClick);
    connect(ui->ScreenshotButton, &QToolButton::clicked, this, &TFormLongPauseMeassurement::ScreenshotButtonClick);
    connect(ui->ImageMeass, &TStripImage::MousePressed, this, [this](int x) { ImageMeassMouseDown(x); });
    connect(ui->ImageMeass, &TStripImage::MouseMoved, this, [this](int x) { ImageMeassMouseMove(x); });
    connect(ui->ImageMeass, &TStripImage::MouseReleased, this, [this](int x) { ImageMeassMouseUp(x); });
    connect(ui->ImageMeass, &TStripImage::Resized, this, &TFormLongPauseMeassurement::FormResize);
    // The engine takes the boxes' initial states and the image size so that its first composed
    // picture fits the strip.
    engine.SetAutoChecked(LongPauseAnalysis::kInspiratory, ui->CheckBoxInspAuto->isChecked());
    engine.SetAutoChecked(LongPauseAnalysis::kExpiratory, ui->CheckBoxExpPause->isChecked());
    const QImage& image = ui->ImageMeass->Image();
    engine.SetImageSize(image.width(), image.height());
}

TFormLongPauseMeassurement::~TFormLongPauseMeassurement() = default;

const QImage& TFormLongPauseMeassurement::Picture() const { return ui->ImageMeass->Image(); }

// The blockers keep the boxes from signalling back while they are set from the engine.
void TFormLongPauseMeassurement::ShowAutoBoxes()
{
    const QSignalBlocker quietInsp(ui->CheckBoxInspAuto);
    const QSignalBlocker quietExp(ui->CheckBoxExpPause);
    ui->CheckBoxInspAuto->setChecked(engine.IsAutoChecked(LongPauseAnalysis::kInspiratory));
    ui->CheckBoxExpPause->setChecked(engine.IsAutoChecked(LongPauseAnalysis::kExpiratory));
}

// Label20 and Label21 take plee, Label23 and Label24 plei.
void TFormLongPauseMeassurement::ShowFrame()
{
    using A = LongPauseAnalysis;
    const A::Frame& f = engine.Shown();
    ui->Label11->setText(Text(f.pplat));
    ui->Label12->setText(Text(f.pplatUnit));
    ui->Label23->setText(Text(f.plei));
    ui->Label24->setText(Text(f.pleiUnit));
    ui->Label7->setText(Text(f.peep));
    ui->Label8->setText(Text(f.peepUnit));
    ui->Label20->setText(Text(f.plee));
    ui->Label21->setText(Text(f.pleeUnit));
    ui->Label3->setText(Text(f.heading[A::kInspiratory]));
    ui->Label4->setText(Text(f.heading[A::kExpiratory]));
    ui->Label1->setVisible(f.snapshotVisible);
    SetArrowGlyph(ui->LeftArrow, Arrow::Left, f.previousExists[A::kInspiratory]);
    SetArrowGlyph(ui->RightArrow, Arrow::Right, f.nextExists[A::kInspiratory]);
    SetArrowGlyph(ui->LeftArrowExp, Arrow::Left, f.previousExists[A::kExpiratory]);
    SetArrowGlyph(ui->RightArrowExp, Arrow::Right, f.nextExists[A::kExpiratory]);
}

// Only the inspiratory arrows are greyed here; the expiratory ones and the labels keep their state
// until the next ShowFrame.
void TFormLongPauseMeassurement::Reset()
{
    ui->ImageMeass->ClearPicture();
    ui->ImageMeass->ShowImage();
    engine.Reset();
    SetArrowGlyph(ui->LeftArrow, Arrow::Left, false);
    SetArrowGlyph(ui->RightArrow, Arrow::Right, false);
}

void TFormLongPauseMeassurement::DrawTimerTimer()
{
    if (isVisible())
        DrawPauseBreaths();
}

// An unset drawingSuspended counts as never suspended.
void TFormLongPauseMeassurement::ParamTimerTimer()
{
    if (isVisible() && !(drawingSuspended && drawingSuspended()))
        UpdateParameters();
}

void TFormLongPauseMeassurement::UpdateParameters()
{
    engine.UpdateParameters();
    ShowFrame();
}

// A half whose drawn flag is false stays black.
void TFormLongPauseMeassurement::DrawPauseBreaths()
{
    QImage& image = ui->ImageMeass->Image();
    engine.SetImageSize(image.width(), image.height());
    LongPauseAnalysis::Picture p = engine.Compose();
    if (lastDrawn.Shows(p, ui->ImageMeass->Generation()))
        return;
    QPainter g(&image);
    g.fillRect(image.rect(), Qt::black);
    for (const LongPauseAnalysis::Half& h : p.halves)
        if (h.drawn)
            DrawHalf(g, h);
    g.end();
    ui->ImageMeass->ShowImage();
    lastDrawn.Remember(std::move(p), ui->ImageMeass->Generation());
}

// Both baselines get the same ticks, each reaching t.length pixels from the baseline; the cursor
// line spans the whole image height. With textsEndAtX the texts end at textX instead of starting
// there; they stand at rows 0, 14 and 28 above the upper part's height.
void TFormLongPauseMeassurement::DrawHalf(QPainter& g, const LongPauseAnalysis::Half& h)
{
    g.setPen(QPen(FromColorRef(kAxisColour), int(penWidth)));
    for (int baseline : {h.upperBaseline, h.lowerBaseline}) {
        g.drawLine(h.left, baseline, h.right, baseline);
        for (const LongPauseAnalysis::Half::Tick& t : h.ticks)
            g.drawLine(t.x, baseline, t.x, baseline + t.length);
    }
    DrawSignalNames(g, h.left, h.upperBaseline, h.lowerBaseline);
    DrawCurves(g, h.curves);
    if (!h.cursor)
        return;
    DrawCursorLine(g, h.cursorX, h.cursorSelected, g.device()->height());
    UseCursorFont(g);
    const uint32_t text = colours[kCursorColour];
    const auto put = [&](int y, const std::string& s) {
        if (h.textsEndAtX)
            DrawTextEndingAt(g, h.textX, y, Text(s), text);
        else
            DrawTextAt(g, h.textX, y, Text(s), text);
    };
    put(0, h.pawText);
    put(14, h.pesText);
    put(h.upperHeight - 28, h.ptranspText);
}

// Stepping back re-reads both auto boxes from the engine; stepping forward does not.
void TFormLongPauseMeassurement::LeftArrowClick()
{
    engine.StepBack(LongPauseAnalysis::kInspiratory);
    ShowAutoBoxes();
}

void TFormLongPauseMeassurement::RightArrowClick() { engine.StepForward(LongPauseAnalysis::kInspiratory); }

void TFormLongPauseMeassurement::LeftArrowExpClick()
{
    engine.StepBack(LongPauseAnalysis::kExpiratory);
    ShowAutoBoxes();
}

void TFormLongPauseMeassurement::RightArrowExpClick() { engine.StepForward(LongPauseAnalysis::kExpiratory); }

void TFormLongPauseMeassurement::CheckBoxInspAutoClick()
{
    engine.SetAutoChecked(LongPauseAnalysis::kInspiratory, ui->CheckBoxInspAuto->isChecked());
}

void TFormLongPauseMeassurement::CheckBoxExpPauseClick()
{
    engine.SetAutoChecked(LongPauseAnalysis::kExpiratory, ui->CheckBoxExpPause->isChecked());
}

void TFormLongPauseMeassurement::ScreenshotButtonClick()
{
    SendScreenshot(this, ScreenshotSource::LongPause);
}

void TFormLongPauseMeassurement::ImageMeassMouseDown(int x) { engine.PickCursor(x); }

void TFormLongPauseMeassurement::ImageMeassMouseMove(int x) { engine.DragCursor(x); }

void TFormLongPauseMeassurement::ImageMeassMouseUp(int x) { engine.ReleaseCursor(x); }

// The engine's size is updated before the picture is cleared, so the next composition fits the new
// strip.
void TFormLongPauseMeassurement::FormResize()
{
    const QImage& image = ui->ImageMeass->Image();
    engine.SetImageSize(image.width(), image.height());
    ui->ImageMeass->ClearPicture();
}

// CursorKey's flag picks the half whose cursor moves; the picture is redrawn at once instead of on
// the next tick, unless lastDrawn already shows the result.
bool TFormLongPauseMeassurement::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    int step;
    bool inspiratory;
    if (!CursorKey(key, modifiers, step, inspiratory))
        return false;
    engine.MoveCursorByKey(inspiratory ? LongPauseAnalysis::kInspiratory : LongPauseAnalysis::kExpiratory, step);
    DrawPauseBreaths();
    return true;
}
