/*
 * Shows an occlusion analysis: labels from the engine's shown frame and a strip picture the engine
 * composes and this window paints. A 10 ms timer, running while shown, refreshes the labels only
 * when TakePending reports something new and asks Draw every tick; Draw skips painting when
 * lastDrawn already shows the same picture on the same image generation. Mouse presses, drags and
 * cursor keys move the engine's cursors, the arrows step through occlusions, and the apply button
 * captures one from the visible stretch.
 */
#include "analysis/qt/TFormEsophagicMonitor.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <limits>

#include "analysis/qt/SignalPicture.h"
#include "gui/TStripImage.h"
#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"
#include "ui_FormEsophagicMonitor.h"

namespace {
using namespace NamedColour;
constexpr int kDrawMilliseconds = 10;
} // namespace

// The engine is given the box's initial state so that both start out agreeing.
TFormEsophagicMonitor::TFormEsophagicMonitor(QWidget* owner, OcclusionAnalysis& engine_,
                                             const std::string& settingsFileName, bool reviewProgram)
    : ManoeuvreWindow(owner, settingsFileName, reviewProgram), ui(std::make_unique<Ui::FormEsophagicMonitor>()), engine(engine_),
      drawTimer(TimerWhileShown(kDrawMilliseconds, [this] { DrawTimerTimer(); }))
{
    ui->setupUi(this);
    SetFont(ui->Label6, "Tahoma", 18);
    SetFont(ui->Label10, "Tahoma", 18);
    SetFont(ui->Label7, "Tahoma", 48);
    SetFont(ui->Label11, "Tahoma", 48);
    SetFont(ui->Label8, "Tahoma", 12);
    SetFont(ui->Label12, "Tahoma", 12);
    for (QLabel* label : {ui->Label6, ui->Label7, ui->Label8, ui->Label10, ui->Label11, ui->Label12, ui->Label13})
        SetTextColour(label, kWhite);
    SetArrowGlyph(ui->LeftArrow, Arrow::Left, false);
    SetArrowGlyph(ui->RightArrow, Arrow::Right, false);
    ui->BitBtn3->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    ui->ScreenshotButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    KeysToWindow({ui->LeftArrow, ui->RightArrow, ui->BitBtn3, ui->CheckBox1, ui->ScreenshotButton});

    connect(ui->LeftArrow, &QToolButton::clicked, this, &TFormEsophagicMonitor::LeftArrowClick);
    connect(ui->RightArrow, &QToolButton::clicked, this, &TFormEsophagicMonitor::RightArrowClick);
    connect(ui->BitBtn3, &QToolButton::clicked, this, &TFormEsophagicMonitor::BitBtn3Click);
    connect(ui->CheckBox1, &QCheckBox::clicked, this, &TFormEsophagicMonitor::CheckBox1Click);
    connect(ui->ScreenshotButton, &QToolButton::clicked, this, &TFormEsophagicMonitor::ScreenshotButtonClick);
    // Each mouse position goes to the engine together with the image width, which the engine needs
    // to map it.
    connect(ui->ImageOcc, &TStripImage::MousePressed, this, [this](int x) { ImageOccMouseDown(x); });
    connect(ui->ImageOcc, &TStripImage::MouseMoved, this, [this](int x) { ImageOccMouseMove(x); });
    connect(ui->ImageOcc, &TStripImage::MouseReleased, this, [this](int x) { ImageOccMouseUp(x); });
    connect(ui->ImageOcc, &TStripImage::Resized, this, &TFormEsophagicMonitor::FormResize);
    engine.SetAutoChecked(ui->CheckBox1->isChecked());
}

TFormEsophagicMonitor::~TFormEsophagicMonitor() = default;

const QImage& TFormEsophagicMonitor::Picture() const { return ui->ImageOcc->Image(); }

// Label12 and Label8 both show the time text. The blocker keeps the box from signalling while it
// is set from the engine.
void TFormEsophagicMonitor::ShowFrame()
{
    const OcclusionAnalysis::Frame frame = engine.Shown();
    ui->Label11->setText(QString::fromStdString(frame.ratioText));
    ui->Label12->setText(QString::fromStdString(frame.timeText));
    ui->Label7->setText(QString::fromStdString(frame.slopeText));
    ui->Label8->setText(QString::fromStdString(frame.timeText));
    SetArrowGlyph(ui->LeftArrow, Arrow::Left, frame.previousExists);
    SetArrowGlyph(ui->RightArrow, Arrow::Right, frame.nextExists);
    const QSignalBlocker quiet(ui->CheckBox1);
    ui->CheckBox1->setChecked(frame.autoChecked);
}

// Taking the pending flag here keeps the next timer tick from showing the same frame again.
void TFormEsophagicMonitor::Reset()
{
    engine.Reset();
    engine.TakePending();
    ShowFrame();
}

bool TFormEsophagicMonitor::AttachToStudy()
{
    const bool any = engine.AttachToStudy();
    engine.TakePending();
    ShowFrame();
    return any;
}

// While hidden nothing is done and the pending flag stays set for showEvent. Draw runs on every
// tick, since the cursors may have moved without anything pending.
void TFormEsophagicMonitor::DrawTimerTimer()
{
    if (!isVisible())
        return;
    if (engine.TakePending())
        ShowFrame();
    Draw();
}

void TFormEsophagicMonitor::Draw()
{
    QImage& image = ui->ImageOcc->Image();
    OcclusionAnalysis::Picture p = engine.Compose(image.width(), image.height());
    if (lastDrawn.Shows(p, ui->ImageOcc->Generation()))
        return;
    QPainter g(&image);
    g.fillRect(image.rect(), Qt::black);
    if (!p.empty) {
        DrawSignalNames(g, OcclusionAnalysis::kLeftMargin, p.upperBaseline, p.lowerBaseline);
        DrawCurves(g, p.curves);
        for (const auto& cursor : p.cursors)
            DrawCursorLine(g, cursor.x, cursor.selected, p.height);
        const uint32_t text = colours[kCursorColour];
        UseCursorFont(g);
        DrawTextAt(g, p.textX, 0, QString::fromStdString(p.pawText), text);
        DrawTextAt(g, p.textX, 14, QString::fromStdString(p.pesText), text);
        DrawTextAt(g, p.textX, 28, QString::fromStdString(p.ratioText), text);
        DrawTextAt(g, p.textX, p.upperHeight, QString::fromStdString(p.ptranspText), text);
        if (p.timeSpan) {
            g.setPen(QPen(FromColorRef(text), int(penWidth)));
            g.drawLine(p.spanFrom, p.height - 9, p.spanTo, p.height - 9);
            DrawTextAt(g, p.textX, p.height - 14, QString::fromStdString(p.timeText), text);
        }
    }
    g.end();
    ui->ImageOcc->ShowImage();
    lastDrawn.Remember(std::move(p), ui->ImageOcc->Generation());
}

void TFormEsophagicMonitor::LeftArrowClick()
{
    engine.ShowPrevious();
    ShowFrame();
}

void TFormEsophagicMonitor::RightArrowClick()
{
    engine.ShowNext();
    ShowFrame();
}

void TFormEsophagicMonitor::BitBtn3Click()
{
    // Without a visibleStretch the capture gets the widest stretch, from 0 to the largest
    // uint32_t.
    const OcclusionAnalysis::Stretch all{0, std::numeric_limits<uint32_t>::max()};
    engine.Capture(ui->ImageOcc->Image().width(), visibleStretch ? visibleStretch() : all);
    ShowFrame();
}

void TFormEsophagicMonitor::CheckBox1Click() { engine.SetAutoChecked(ui->CheckBox1->isChecked()); }

void TFormEsophagicMonitor::ScreenshotButtonClick()
{
    SendScreenshot(this, ScreenshotSource::Occlusion);
}

void TFormEsophagicMonitor::ImageOccMouseDown(int x) { engine.PickCursor(x, ui->ImageOcc->Image().width()); }

void TFormEsophagicMonitor::ImageOccMouseMove(int x) { engine.DragCursor(x, ui->ImageOcc->Image().width()); }

void TFormEsophagicMonitor::ImageOccMouseUp(int x) { engine.ReleaseCursor(x, ui->ImageOcc->Image().width()); }

void TFormEsophagicMonitor::FormResize() { ui->ImageOcc->ClearPicture(); }

// Keys that are not cursor keys return false for the base to handle; a cursor key is taken even
// when the engine reports no move, and only a move repaints.
bool TFormEsophagicMonitor::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    int step;
    bool leftCursor;
    if (!CursorKey(key, modifiers, step, leftCursor))
        return false;
    if (engine.MoveCursorByKey(leftCursor, step))
        Draw();
    return true;
}

// The timer did nothing while hidden, so whatever was published meanwhile is shown as the window
// appears.
void TFormEsophagicMonitor::showEvent(QShowEvent* event)
{
    ManoeuvreWindow::showEvent(event);
    engine.TakePending();
    ShowFrame();
}
