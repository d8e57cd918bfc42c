#pragma once
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "acquisition/IAcquisitionView.h"
#include "acquisition/IFramePipelineView.h"
#include "app/AppCore.h"
#include "app/StudyControl.h"
#include "acquisition/Capnograph.h"

class QMessageBox;
class QWidget;
class RedrawRequests;
class TAnalysisWindows;
class TFormSaveStudy;
class TMainStatusBar;
class TMainToolBar;
class TNumericPanels;
class TStripGrid;
class TDrawPacer;
class TReviewExport;
class TCoreViews;

// The main window's parts the core's calls land on; filled in as the window builds them.
struct MainWindowParts
{
    RedrawRequests* requests = nullptr;
    TStripGrid* strips = nullptr;
    TDrawPacer* pacer = nullptr;
    TNumericPanels* panels = nullptr;
    TMainStatusBar* statusBar = nullptr;
    TMainToolBar* toolBar = nullptr;
    TAnalysisWindows* analysisWindows = nullptr;
    TFormSaveStudy* saveStudyDialog = nullptr;
    AppCore* core = nullptr;
    TCoreViews* views = nullptr;
    // The window side of the CO2 sensor's first Start (acquisition program with a sensor).
    Capnograph::StartUi* capnographStart = nullptr;
    // The review program's Export Data.
    TReviewExport* reviewExport = nullptr;
};

// The views of the core: what the workers, the per-frame pipeline and the study commands ask of
// the window. A call from a worker thread is queued to the GUI thread in call order and dropped
// once the window has shut down, so no worker ever waits for the GUI thread.
class TCoreViews final : public AppCore::Window,
                         public IFramePipelineView,
                         public StudyControl::Host,
                         public IAcquisitionView
{
public:
    TCoreViews(QWidget& window, const MainWindowParts& parts);

    // From now on queued calls are dropped (they arrive while the event loop winds down).
    void Shutdown() { shutDown = true; }
    // Runs f on the GUI thread: at once when called there, else queued.
    void OnGuiThread(std::function<void()> f);

    // AppCore::Window, StudyControl::Host, IAcquisitionView
    void SetMonitorScales(double flowScale, double pressureScale) override;
    void SetStatusText(int panel, const std::string& text) override;
    void HoldStatusText(int panel, const std::string& text) override;
    void ReleaseStatusText(int panel) override;
    void SetCaption(const std::string& caption) override;
    void ShowNotice(const std::string& caption, const std::string& text) override;

    // IFramePipelineView
    bool IsPaused() const override;
    void RequestFullRedraw() override;
    void LoopsMarkBreathStart(int offset, uint32_t onsetAge) override;
    void UpdateParameterPanels() override;
    void BreathCompleted(const TBreath& breath) override;
    void RefreshParametersWindow() override;
    void SetCapnographyBreath(TBreath* breath) override;
    void RefreshCapnographyParameters() override;
    void LoopsAddSample(int volume, int flow, int paw, int pes) override;
    void FeedReplaySample(int messageId, int messageValue, int flow, int volume, int paw, int pes, int pga,
                          int co2) override;

    // StudyControl::Host
    void SetButtonEnabled(StudyControl::Button button, bool enabled) override;
    void SetStartHint(const std::string& hint) override;
    void BringStartToFront() override;
    void ShowInformation(const std::string& text) override;
    void ShowWarning(const std::string& caption, const std::string& text) override;
    StudyControl::SaveStudyAnswer RunSaveStudyDialog(bool show) override;
    void SetDrawingSuspended(bool suspended) override;
    void ResetStrips() override;
    void ResetAnalysisWindows() override;
    void SetAnalysisFrozen(bool frozen) override;
    void StartCapnograph() override;

    // IAcquisitionView
    void SetStartEnabled(bool enabled) override;
    void EnableStartButton() override;
    void AutoStartIfConfigured() override;
    void AskDifferentDevice(std::function<void(bool)> answer) override;

    bool IsCapnographRunning() const { return capnographRunning; }

private:
    QWidget& window;
    const MainWindowParts& parts;
    bool shutDown = false;
    bool capnographRunning = false;
    QMessageBox* notice = nullptr; // made at the first notice, a child of the window
    // Review program: message ids of replayed frames whose parameters-window value waits for the
    // GUI thread; one queued refresh serves all of them.
    std::atomic<uint64_t> pendingValueIds{0};
};
