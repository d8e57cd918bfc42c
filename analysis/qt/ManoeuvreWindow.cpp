/*
 * Base of the manoeuvre windows: the constructor reads the five colours and the cursor font size
 * from the settings section "Plot" once, and the drawing helpers paint with them. Derived windows
 * create their timers through TimerWhileShown, which showEvent starts and hideEvent stops. They
 * also supply FormResize and FormKeyDown, which resizeEvent and keyPressEvent call.
 */
#include "analysis/qt/ManoeuvreWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "analysis/qt/SignalPicture.h"
#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"
#include "platform/IniFile.h"

namespace {

struct ColourKey
{
    const char* key;
    int initial;
};
// Entry c is read into colours[c], so the entries follow the enum order: Paw, Pes, Pl for Ptransp,
// Cursor, CursorPlace.
constexpr ColourKey kColourKeys[ManoeuvreWindow::kColourCount] = {
    {"plotColorPaw", 0x8080FF},    {"plotColorPes", 0x00FFFF},         {"plotColorPl", 0x80FFFF},
    {"plotColorCursor", 0xFFFFFF}, {"plotColorCursorPlace", 0xFFFFFF},
};

} // namespace

ManoeuvreWindow::ManoeuvreWindow(QWidget* owner, const std::string& settingsFileName, bool reviewProgram_)
    : QWidget(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      reviewProgram(reviewProgram_)
{
    const TIniFile settings(settingsFileName);
    for (int c = 0; c < kColourCount; ++c)
        colours[c] = uint32_t(settings.ReadInteger("Plot", kColourKeys[c].key, kColourKeys[c].initial));
    cursorFontSize = settings.ReadInteger("Plot", "plotFontSizeCursor", 16);
    SetBlackBackground(this);
    setFocusPolicy(Qt::StrongFocus);
}

void ManoeuvreWindow::ShowWindow()
{
    // Clearing only the minimized bit restores a minimized window and keeps a maximized one
    // maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
}

QTimer* ManoeuvreWindow::TimerWhileShown(int milliseconds, std::function<void()> tick)
{
    // Owned by the window and not started here: a timer made while the window is already shown
    // waits for the next showEvent.
    auto* t = new QTimer(this);
    t->setInterval(milliseconds);
    connect(t, &QTimer::timeout, this, std::move(tick));
    timers.push_back(t);
    return t;
}

void ManoeuvreWindow::KeysToWindow(std::initializer_list<QWidget*> controls)
{
    // Without focus these controls never hold the keyboard, so the arrow keys reach the window,
    // which takes StrongFocus in the constructor.
    for (QWidget* w : controls)
        w->setFocusPolicy(Qt::NoFocus);
}

bool ManoeuvreWindow::CursorKey(int key, Qt::KeyboardModifiers modifiers, int& step, bool& withCtrl) const
{
    if (!reviewProgram || (key != Qt::Key_Left && key != Qt::Key_Right))
        return false;
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // Alt+Left gives step -1 and withCtrl false; Ctrl+Alt+Right gives step 1 and withCtrl true.
    step = key == Qt::Key_Left ? -1 : 1;
    withCtrl = (modifiers & Qt::ControlModifier) != 0;
    return true;
}

void ManoeuvreWindow::DrawSignalNames(QPainter& g, int left, int upperBaseline, int lowerBaseline) const
{
    g.setFont(LineHeightFont("Arial", 15));
    // The two upper names stand 30 and 60 pixels left of the plot, side by side, each reading
    // upwards from the baseline.
    DrawTextUpwards(g, left - 30, upperBaseline, QStringLiteral("Pesoph"), colours[kPesColour]);
    DrawTextUpwards(g, left - 60, upperBaseline, QStringLiteral("Pairway"), colours[kPawColour]);
    DrawTextUpwards(g, left - 30, lowerBaseline, QStringLiteral("Ptransp"), colours[kPtranspColour]);
}

void ManoeuvreWindow::DrawCurves(QPainter& g, const SignalCurves& curves) const
{
    // Curve c is drawn in bright[c], so the curves come in the order Pes, Paw, Ptransp; half
    // segments take HalfColour of the same colour.
    const uint32_t bright[kSignalCurves] = {colours[kPesColour], colours[kPawColour], colours[kPtranspColour]};
    for (int c = 0; c < kSignalCurves; ++c)
        for (const CurveSegment& s : curves[c])
            DrawPolyline(g, s.points, s.half ? HalfColour(bright[c]) : bright[c], int(penWidth));
}

void ManoeuvreWindow::DrawCursorLine(QPainter& g, int x, bool selected, int height) const
{
    g.setPen(QPen(FromColorRef(colours[selected ? kCursorPlaceColour : kCursorColour]), int(penWidth)));
    g.drawLine(x, 0, x, height);
}

void ManoeuvreWindow::UseCursorFont(QPainter& g) const { g.setFont(LineHeightFont("Arial", cursorFontSize)); }

void ManoeuvreWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The base handler runs first here; on hide the timers stop before it runs.
    for (QTimer* t : timers)
        t->start();
}

void ManoeuvreWindow::hideEvent(QHideEvent* event)
{
    for (QTimer* t : timers)
        t->stop();
    QWidget::hideEvent(event);
}

void ManoeuvreWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void ManoeuvreWindow::keyPressEvent(QKeyEvent* event)
{
    // A key that FormKeyDown does not use goes on to QWidget's own handler.
    if (FormKeyDown(event->key(), event->modifiers()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
