#pragma once
#include <QString>
#include <functional>

#include "app/ProgramKind.h"
#include "app/StudyControl.h"

class QAction;
class QToolBar;

// The main window's tool bar: its buttons by name, which of them each program shows, and the
// state of the study buttons. GUI thread only.
class TMainToolBar
{
public:
    TMainToolBar(QToolBar* bar, ProgramKind program);

    QAction* Button(const char* name) const;
    // The button's command.
    void Connect(const char* name, std::function<void()> command) const;

    void SetStudyButtonEnabled(StudyControl::Button button, bool enabled) const;
    void SetStartEnabled(bool enabled) const;
    void SetStartHint(const QString& hint) const;

private:
    void ApplyProgramLayout(ProgramKind program) const;
    // The separator right before a button (the separators have no names of their own).
    QAction* SeparatorBefore(const char* name) const;

    QToolBar* bar;
};
