// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "app/AppCore.h"

#include "app/AcquisitionBehaviour.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app/CoreViews.h"
#include "app/DrawPacer.h"
#include "app/MainStatusBar.h"

TAcquisitionBehaviour::TAcquisitionBehaviour(QWidget& window_, const MainWindowParts& parts_, QWidget* breathList,
                                             QWidget* scrollBar)
    : window(window_), parts(parts_)
{
    breathList->setVisible(false);
    scrollBar->setVisible(false);
    qApp->installEventFilter(this);
}

TAcquisitionBehaviour::~TAcquisitionBehaviour() { qApp->removeEventFilter(this); }

void TAcquisitionBehaviour::DrawTimerTimer()
{
    AppCore& core = *parts.core;
    if (core.Control().IsRecording()) {
        parts.pacer->AdvancePlots(core.Control().GetPaused() != 0);
        if (!(core.Link() && core.Link()->LinkLost()))
            parts.statusBar->SetText(kLinkPanel, QString::fromStdString(core.Pipeline().GetElapsedTimeText()));
    }
    parts.pacer->DrawingSteps();
}

bool TAcquisitionBehaviour::KeyPressed(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space)
        return false;
    parts.core->Control().ToggleAcquisition(event->modifiers().testFlag(Qt::ControlModifier));
    event->accept();
    return true;
}

// The Space key reaches Start, Pause and Stop from any control of this window, but not from
// another window that is active. A held key toggles once: its repeats are swallowed, whichever
// control has the focus, so the recording does not flap between paused and running.
bool TAcquisitionBehaviour::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && QApplication::activeWindow() == &window) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            if (!key->isAutoRepeat())
                parts.core->Control().ToggleAcquisition(key->modifiers().testFlag(Qt::ControlModifier));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
