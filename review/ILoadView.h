#pragma once
#include <string>

// What a study load hands to the main window. Every call comes from the loader thread and returns
// at once: the main window queues its window work to the GUI thread and never makes the loader wait
// for it, so a load cannot deadlock the program's exit.
class ILoadView
{
public:
    virtual ~ILoadView() = default;

    // Set at the start of a load (the strips show the loading animation); cleared by LoadFinished.
    virtual void SetDrawingSuspended(bool suspended) = 0;
    // "Loading: 42%", shown while drawing is suspended.
    virtual void SetLoadProgressText(const std::string& text) = 0;
    // The load has ended and analysis runs again. On the GUI thread: the breath list is emptied,
    // drawing resumes, the study-loaded flag is set, the occlusion window shows the study's first
    // occlusion, the shown window of the study is redrawn and status-bar panel 3 is emptied; then a
    // non-empty message (a damaged file, whose samples before the damage were loaded) is shown
    // with its title.
    virtual void LoadFinished(const std::string& message, const std::string& title) = 0;
    // The load could not hold the whole study and gave it up; LoadFinished follows. On the GUI
    // thread, before the completion steps: what the load gave the study (breaths, occlusions,
    // events) and the windows (analysis windows, trends) is dropped. The samples the loader thread
    // dropped itself.
    virtual void DropLoadedStudy() = 0;
    // Not a study file: on the GUI thread a warning box (OK) with the message and title, then the
    // invalid-study stop (the Open dialog for another file in a new instance, then the exit).
    virtual void StopInvalidStudy(const std::string& message, const std::string& title) = 0;
};
