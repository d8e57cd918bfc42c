/*
 * Wraps the main window's tool bar, finding buttons by object name on each call. The constructor
 * disables the study buttons and then shows or hides buttons and separators for the acquisition or
 * review program. The separators have no names, so they are found by their position just before a
 * named button. Callers use Connect to attach commands and the setters to update the study
 * buttons, all on the GUI thread.
 */
#include "app/MainToolBar.h"

#include <QAction>
#include <QToolBar>

TMainToolBar::TMainToolBar(QToolBar* bar_, ProgramKind program) : bar(bar_)
{
    // Start waits for a device, Stop and Pause for a recording.
    for (const char* name : {"ToolButton8", "ToolButton10", "ToolButton1"})
        Button(name)->setEnabled(false);
    ApplyProgramLayout(program);
}

QAction* TMainToolBar::Button(const char* name) const
{
    const QString wanted = QString::fromLatin1(name);
    // A linear search on every call. It returns nullptr when no action carries the name.
    for (QAction* a : bar->actions())
        if (a->objectName() == wanted)
            return a;
    return nullptr;
}

void TMainToolBar::Connect(const char* name, std::function<void()> command) const
{
    QAction* button = Button(name);
    // The lambda owns the command, and the button is the connection's context, so the connection
    // ends with the action.
    QObject::connect(button, &QAction::triggered, button, [command = std::move(command)] { command(); });
}

QAction* TMainToolBar::SeparatorBefore(const char* name) const
{
    const QList<QAction*> actions = bar->actions();
    const qsizetype i = actions.indexOf(Button(name));
    // Returns nullptr when the button is missing (index -1), when it comes first, or when the
    // action before it is not a separator.
    return i > 0 && actions[i - 1]->isSeparator() ? actions[i - 1] : nullptr;
}

void TMainToolBar::ApplyProgramLayout(ProgramKind program) const
{
    const auto hide = [this](const char* name) { Button(name)->setVisible(false); };
    // Looked up by position before anything is hidden.
    QAction* separator22 = SeparatorBefore("ToolButton3");
    QAction* separator28 = SeparatorBefore("ToolButton29");
    QAction* separator18 = SeparatorBefore("ToolButton34");
    // ToolButton27 is shown in both programs.
    Button("ToolButton27")->setVisible(true);
    if (program == ProgramKind::Acquisition) {
        // The acquisition program drops the review-only buttons and their separator, then returns
        // with everything else left as it is.
        hide("ToolButton26");
        hide("ToolButton34");
        if (separator18)
            separator18->setVisible(false);
        return;
    }
    // From here on it is the review program: the acquisition buttons and their separators go.
    for (const char* name : {"ToolButton3", "ToolButton24", "ToolButton29"})
        hide(name);
    for (QAction* s : {separator22, separator28})
        if (s)
            s->setVisible(false);
    Button("ToolButton26")->setVisible(true);
    for (const char* name : {"ToolButton8", "ToolButton10", "ToolButton1", "ToolButton24"})
        hide(name);
}

void TMainToolBar::SetStudyButtonEnabled(StudyControl::Button button, bool enabled) const
{
    // Any button other than Start and Stop maps to ToolButton1.
    const char* name = button == StudyControl::Button::Start  ? "ToolButton8"
                       : button == StudyControl::Button::Stop ? "ToolButton10"
                                                              : "ToolButton1";
    Button(name)->setEnabled(enabled);
}

void TMainToolBar::SetStartEnabled(bool enabled) const { Button("ToolButton8")->setEnabled(enabled); }

void TMainToolBar::SetStartHint(const QString& hint) const { Button("ToolButton8")->setToolTip(hint); }
