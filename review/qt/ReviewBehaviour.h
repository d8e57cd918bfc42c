#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <mutex>
#include <string>

#include "app/MainSettings.h"
#include "app/ProgramBehaviour.h"
#include "review/ILoadView.h"

class QListWidget;
class QMainWindow;
class QScrollBar;
class QWidget;
class TBreath;
struct MainWindowParts;

// The review program's main window: it opens one study (from the command line or Open File; a
// further one in a new instance), shows a window of it that the scroll bar moves, and selects and
// marks breaths by click and keys. The load's calls come from the loader thread and are queued.
class TReviewBehaviour final : public QObject, public IProgramBehaviour, public ILoadView
{
public:
    struct Widgets
    {
        QScrollBar* scrollBar;
        QListWidget* breathList;
        QWidget* panelsGrid;
    };

    // formResize: the main window's FormResize, for the review layout.
    TReviewBehaviour(QMainWindow& window, const MainWindowParts& parts, const Widgets& widgets,
                     QString commandLineArgument, std::function<void()> formResize);
    ~TReviewBehaviour() override;

    int DrawInterval() const override { return 40; }
    void DrawTimerTimer() override;
    // The window's keys reach FormKeyDown before any of its controls, so this sees none.
    bool KeyPressed(QKeyEvent*) override { return false; }
    // Ctrl+A marks or unmarks all breaths; Ctrl or Alt with Left or Right moves a cursor by one
    // sample. True when the key is used up.
    bool FormKeyDown(QKeyEvent* event);
    void StripClicked(int number, bool ctrlHeld) override;
    void StripsResized() override { ScrollStripsTo(ScrollPosition()); }

    // Opening a study.
    void ToolButton26Click();
    void LaunchStudyInNewInstance(const QString& path);
    bool OpenHereOrInNewInstance(const QString& name);
    void OpenStudy();
    void SetReviewLayout();
    void OpenCommandLineStudy();

    // The shown window and the breaths.
    void ScrollStripsTo(int position);
    void ReviewSrcollBarChange();
    void SelectBreathOn(StripIndex strip, bool ctrlHeld);
    void ShowSelectedBreath();
    // The breath before or after the shown one (the first breath of the shown window when none
    // is shown) becomes the selected one and is shown; the window follows it. The Up and Down keys.
    void ShowPreviousBreath();
    void ShowNextBreath();
    void ShowBreathInLoops(const TBreath& breath);
    // The breath list: number, time, mechanics values and comment of the breath, after its
    // analysis has been recomputed.
    void ShowBreathParameters(const TBreath& breath);
    void MarkAllBreaths();
    void UnmarkAllBreaths();
    bool AllBreathsMarked() const;

    bool IsStudyLoaded() const { return studyLoaded; }
    const QString& StudyPath() const { return studyPath; }
    bool IsTextStudy() const { return textStudy; }
    TBreath* SelectedBreath() const { return selectedBreath; }
    // The scroll bar's position, whole seconds.
    int ScrollPosition() const;

    // Where a further study is opened: this program's own executable. Tests name the built program.
    void SetProgramPath(const QString& path) { programPath = path; }
    // The process id of the last instance started for a further study; 0 before.
    qint64 LastLaunchedProcess() const { return lastLaunched; }
    // The Open dialog; replaceable for tests. An empty name: cancelled.
    std::function<QString()> askStudyFile;

    // ILoadView
    void SetDrawingSuspended(bool suspended) override;
    void SetLoadProgressText(const std::string& text) override;
    void DropLoadedStudy() override;
    void LoadFinished(const std::string& message, const std::string& title) override;
    void StopInvalidStudy(const std::string& message, const std::string& title) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StepBreath(bool forward);
    // Selects b alone and shows it.
    void SelectAndShow(TBreath* b);
    void ShowBreath(TBreath* b);
    TBreath* FirstBreathInWindow() const;
    bool CanSelectBreaths() const;
    void SizeBreathListForStudy();

    QMainWindow& window;
    const MainWindowParts& parts;
    Widgets widgets;
    const QString commandLineArgument;
    std::function<void()> formResize;

    std::mutex loadTextLock;
    std::string loadProgressText;
    bool commandLineStudyOpened = false;
    bool studyLoaded = false;
    // The load gave the study up: nothing of it is shown.
    bool studyDropped = false;
    QString studyPath;
    bool textStudy = false;
    TBreath* selectedBreath = nullptr;
    QString programPath;
    qint64 lastLaunched = 0;
};
