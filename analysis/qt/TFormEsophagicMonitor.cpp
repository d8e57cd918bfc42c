#include "analysis/qt/TFormEsophagicMonitor.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <limits>

#include "analysis/qt/SignalPicture.h"
#include "app/BuildSwitch.h"
#include "app/TStripImage.h"
#include "gui/WidgetStyle.h"
#include "platform/IniFile.h"
#include "ui_FormEsophagicMonitor.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kDrawMilliseconds = 10;

struct ColourKey
{
    const char* key;
    int initial;
};
constexpr ColourKey kColourKeys[TFormEsophagicMonitor::kColourCount] = {
    {"plotColorPaw", 0x8080FF},    {"plotColorPes", 0x00FFFF},         {"plotColorPl", 0x80FFFF},
    {"plotColorCursor", 0xFFFFFF}, {"plotColorCursorPlace", 0xFFFFFF},
};

} // namespace

TFormEsophagicMonitor::TFormEsophagicMonitor(QWidget* owner, OcclusionAnalysis& engine_,
                                             const std::string& settingsFileName)
    : QWidget(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::FormEsophagicMonitor>()), engine(engine_), drawTimer(new QTimer(this))
{
    const TIniFile settings(settingsFileName);
    for (int c = 0; c < kColourCount; ++c)
        colours[c] = uint32_t(settings.ReadInteger("Plot", kColourKeys[c].key, kColourKeys[c].initial));
    cursorFontSize = settings.ReadInteger("Plot", "plotFontSizeCursor", 16);

    ui->setupUi(this);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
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
    // Keys go to the window, whichever control was clicked last.
    for (QWidget* w : {static_cast<QWidget*>(ui->LeftArrow), static_cast<QWidget*>(ui->RightArrow),
                       static_cast<QWidget*>(ui->BitBtn3), static_cast<QWidget*>(ui->CheckBox1),
                       static_cast<QWidget*>(ui->ScreenshotButton)})
        w->setFocusPolicy(Qt::NoFocus);

    connect(ui->LeftArrow, &QToolButton::clicked, this, &TFormEsophagicMonitor::LeftArrowClick);
    connect(ui->RightArrow, &QToolButton::clicked, this, &TFormEsophagicMonitor::RightArrowClick);
    connect(ui->BitBtn3, &QToolButton::clicked, this, &TFormEsophagicMonitor::BitBtn3Click);
    connect(ui->CheckBox1, &QCheckBox::clicked, this, &TFormEsophagicMonitor::CheckBox1Click);
    connect(ui->ScreenshotButton, &QToolButton::clicked, this, &TFormEsophagicMonitor::ScreenshotButtonClick);
    connect(ui->ImageOcc, &TStripImage::MousePressed, this, [this](int x) { ImageOccMouseDown(x); });
    connect(ui->ImageOcc, &TStripImage::MouseMoved, this, [this](int x) { ImageOccMouseMove(x); });
    connect(ui->ImageOcc, &TStripImage::MouseReleased, this, [this](int x) { ImageOccMouseUp(x); });
    connect(ui->ImageOcc, &TStripImage::Resized, this, &TFormEsophagicMonitor::FormResize);
    drawTimer->setInterval(kDrawMilliseconds);
    connect(drawTimer, &QTimer::timeout, this, &TFormEsophagicMonitor::DrawTimerTimer);
    engine.SetAutoChecked(ui->CheckBox1->isChecked());
}

TFormEsophagicMonitor::~TFormEsophagicMonitor() = default;

const QImage& TFormEsophagicMonitor::Picture() const { return ui->ImageOcc->Image(); }

void TFormEsophagicMonitor::ShowFrame()
{
    frame = engine.Shown();
    ui->Label11->setText(QString::fromStdString(frame.ratioText));
    ui->Label12->setText(QString::fromStdString(frame.timeText));
    ui->Label7->setText(QString::fromStdString(frame.slopeText));
    ui->Label8->setText(QString::fromStdString(frame.timeText));
    SetArrowGlyph(ui->LeftArrow, Arrow::Left, frame.previousExists);
    SetArrowGlyph(ui->RightArrow, Arrow::Right, frame.nextExists);
    const QSignalBlocker quiet(ui->CheckBox1);
    ui->CheckBox1->setChecked(frame.autoChecked);
}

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
    const OcclusionAnalysis::Picture p = engine.Compose(image.width(), image.height());
    QPainter g(&image);
    g.fillRect(image.rect(), Qt::black);
    if (!p.empty) {
        const int pen = int(penWidth);
        const int x0 = OcclusionAnalysis::kLeftMargin;
        g.setFont(PixelFont("Arial", 15));
        DrawTextUpwards(g, x0 - 30, p.upperBaseline, QStringLiteral("Pesoph"), colours[kPesColour]);
        DrawTextUpwards(g, x0 - 60, p.upperBaseline, QStringLiteral("Pairway"), colours[kPawColour]);
        DrawTextUpwards(g, x0 - 30, p.lowerBaseline, QStringLiteral("Ptransp"), colours[kPtranspColour]);
        const uint32_t curveColours[OcclusionAnalysis::Picture::kCurves] = {
            colours[kPesColour], colours[kPawColour], colours[kPtranspColour]};
        for (int c = 0; c < OcclusionAnalysis::Picture::kCurves; ++c)
            for (const auto& segment : p.curves[c])
                DrawPolyline(g, segment.points, segment.half ? HalfColour(curveColours[c]) : curveColours[c], pen);
        for (const auto& cursor : p.cursors) {
            g.setPen(QPen(FromColorRef(colours[cursor.selected ? kCursorPlaceColour : kCursorColour]), pen));
            g.drawLine(cursor.x, 0, cursor.x, p.height);
        }
        const uint32_t text = colours[kCursorColour];
        g.setFont(PixelFont("Arial", cursorFontSize));
        DrawTextAt(g, p.textX, 0, QString::fromStdString(p.pawText), text);
        DrawTextAt(g, p.textX, 14, QString::fromStdString(p.pesText), text);
        DrawTextAt(g, p.textX, 28, QString::fromStdString(p.ratioText), text);
        DrawTextAt(g, p.textX, p.upperHeight, QString::fromStdString(p.ptranspText), text);
        if (p.timeSpan) {
            g.setPen(QPen(FromColorRef(text), pen));
            g.drawLine(p.spanFrom, p.height - 9, p.spanTo, p.height - 9);
            DrawTextAt(g, p.textX, p.height - 14, QString::fromStdString(p.timeText), text);
        }
    }
    g.end();
    ui->ImageOcc->ShowImage();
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
    const OcclusionAnalysis::Stretch all{0, std::numeric_limits<uint32_t>::max()};
    engine.Capture(ui->ImageOcc->Image().width(), visibleStretch ? visibleStretch() : all);
    ShowFrame();
}

void TFormEsophagicMonitor::CheckBox1Click() { engine.SetAutoChecked(ui->CheckBox1->isChecked()); }

void TFormEsophagicMonitor::ScreenshotButtonClick()
{
    const QImage shot = grab().toImage();
    if (savePicture)
        savePicture({shot, kPictureNamePrefix, kReviewPictureNamePrefix, kPictureFilter});
}

void TFormEsophagicMonitor::ImageOccMouseDown(int x) { engine.PickCursor(x, ui->ImageOcc->Image().width()); }

void TFormEsophagicMonitor::ImageOccMouseMove(int x) { engine.DragCursor(x, ui->ImageOcc->Image().width()); }

void TFormEsophagicMonitor::ImageOccMouseUp(int x) { engine.ReleaseCursor(x, ui->ImageOcc->Image().width()); }

void TFormEsophagicMonitor::FormResize() { ui->ImageOcc->ClearPicture(); }

bool TFormEsophagicMonitor::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (!kReviewProgram || (key != Qt::Key_Left && key != Qt::Key_Right))
        return false;
    const int step = key == Qt::Key_Left ? -1 : 1;
    bool moved;
    if (modifiers & Qt::ControlModifier)
        moved = engine.MoveCursorByKey(true, step);
    else if (modifiers & Qt::AltModifier)
        moved = engine.MoveCursorByKey(false, step);
    else
        return false;
    if (moved)
        Draw();
    return true;
}

void TFormEsophagicMonitor::ShowWindow()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
}

void TFormEsophagicMonitor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    engine.TakePending();
    ShowFrame();
    drawTimer->start();
}

void TFormEsophagicMonitor::hideEvent(QHideEvent* event)
{
    drawTimer->stop();
    QWidget::hideEvent(event);
}

void TFormEsophagicMonitor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFormEsophagicMonitor::keyPressEvent(QKeyEvent* event)
{
    if (FormKeyDown(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
