#pragma once
#include <QObject>

#include "app/ProgramBehaviour.h"

class AppCore;
class QWidget;
struct MainWindowParts;

// The acquisition program's main window: the strips advance while a recording runs, and the Space
// key starts, pauses and resumes it (Ctrl+Space stops it) from any control of the window.
class TAcquisitionBehaviour final : public QObject, public IProgramBehaviour
{
public:
    // breathList and scrollBar: the review program's widgets, hidden here.
    TAcquisitionBehaviour(QWidget& window, const MainWindowParts& parts, QWidget* breathList, QWidget* scrollBar);
    ~TAcquisitionBehaviour() override;

    int DrawInterval() const override { return 10; }
    void DrawTimerTimer() override;
    bool KeyPressed(QKeyEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window;
    const MainWindowParts& parts;
};
