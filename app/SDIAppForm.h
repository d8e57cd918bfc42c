#pragma once
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/IAcquisitionView.h"
#include "acquisition/IFramePipelineView.h"
#include "app/AppCore.h"
#include "app/MainSettings.h"
#include "app/StudyControl.h"
#include "app/SignalTextFile.h"
#include "app/TPlotViewOptions.h"
#include "model/ParameterCatalogue.h"
#include "platform/IniFile.h"
#include "review/ILoadView.h"

class QAction;
class QLabel;
class QMenu;
class QSpinBox;
class QTimer;
class D2xxDriver;
class ProcessData;
class StudyData;
class TFormSaveStudy;
class TFormCampbell;
class TFormLoops;
class TFormPtp;
class TFormStressIndex;
class TLinePlot;
class TStripImage;
class TThread;
class TVantrel;

namespace Ui {
class TSDIAppForm;
}

// The main window of both programs: tool bar, numeric panels, the grid of signal strips and the
// status bar. It owns the settings, the application core (study, processing, parser, pipeline,
// link and workers) and the strips, paces all drawing with its draw timer, and is the view of the
// core: calls that arrive on a worker thread are queued to the GUI thread.
class TSDIAppForm : public QMainWindow,
                    public AppCore::Window,
                    public IFramePipelineView,
                    public StudyControl::Host,
                    public IAcquisitionView,
                    public ILoadView
{
    Q_OBJECT
public:
    static constexpr int kStripNumbers = 12;
    static constexpr int kStatusPanels = 7;

    // The analysis windows' share of the draw timer; an empty function is skipped.
    struct AnalysisWindowHooks
    {
        std::function<void()> ptpRefreshIfPending;
        std::function<void()> campbellRefreshIfPending;
        std::function<void()> stressIndexRefreshIfPending;
        std::function<void()> trendsRefreshIfPending;
        std::function<void()> capnographyRefreshIfPending;
        std::function<void()> capnographyDraw;
        std::function<void()> loopsRedrawAll;
    };

    // arguments: the program's command line, program path first. d2xx: the USB serial bridge
    // driver of the acquisition program; without it no monitor link and no device search exist.
    explicit TSDIAppForm(const QStringList& arguments, std::unique_ptr<D2xxDriver> d2xx = {},
                         QWidget* parent = nullptr);
    ~TSDIAppForm() override;

    // Stops and joins every worker, the core's first; runs once, before any window is destroyed.
    void Shutdown();
    // Workers to stop at shutdown, in the order given (not owned).
    void AddWorker(TThread* worker);

    // Draw timer and live display.
    void DrawTimerTimer();
    void AdvancePlots();
    void RedrawAxes();
    void RedrawAll();
    void DrawIncrement();
    void ShowLoadingAnimation();
    void FormResize();
    // Any thread.
    void RequestFullRedraw() override { fullRedrawRequest.store(1, std::memory_order_release); }
    void RequestAxesRedraw() { axesRedrawRequest.store(1, std::memory_order_release); }
    void SetDrawingSuspended(bool suspended) override
    {
        drawingSuspended.store(suspended, std::memory_order_release);
    }
    bool IsDrawingSuspended() const { return drawingSuspended.load(std::memory_order_acquire); }
    void SetAnalysisWindowHooks(AnalysisWindowHooks hooks) { analysisHooks = std::move(hooks); }
    bool IsRecording() const { return core->Control().IsRecording(); }
    bool IsPaused() const override { return core->Control().GetPaused() != 0; }

    // Study commands and services, forwarded to the core.
    void ToolButton8Click() { core->Control().Start(); }
    void ToolButton10Click() { core->Control().Stop(); }
    void ToolButton1Click() { core->Control().Pause(); }
    void ToggleAcquisition(bool ctrl) { core->Control().ToggleAcquisition(ctrl); }
    void ResetAcquisition(uint32_t startOffset) { core->Control().ResetAcquisition(startOffset); }
    void ClearBreaths() { core->Control().ClearBreaths(); }
    void AppendStudyComment(const std::string& text) { core->Control().AppendStudyComment(text); }
    // The chest-wall compliance both the PTP and the Campbell window use.
    void SyncPtpChestWallCompliance(int16_t value);
    void SyncCampbellChestWallCompliance(int16_t value);
    void RecordBodyWeight(float kg);
    void ParseMonitorByte(uint8_t byte, double co2) { core->ParseMonitorByte(byte, co2); }
    uint32_t RebaseVolume() { return core->Pipeline().RebaseVolume(); }
    void ReplaySample(double flow, double volume, double paw, double pes, double pga, double co2)
    {
        core->ReplaySample(flow, volume, paw, pes, pga, co2);
    }
    std::string ParameterShortName(int id) const { return ParameterCatalogue::ParameterShortName(id); }
    std::string ParameterUnitText(int id) const { return ParameterCatalogue::ParameterUnitText(id, co2Unit, core->Study()); }
    std::string ParameterValueText(int id) const { return ParameterCatalogue::ParameterValueText(core->Study(), id); }
    // The shown study's channels as a signal text file; a failure is told in a message box.
    void WriteSignalFile(const QString& fileName);
    int LastMessageValue(int messageId) const { return core->LastMessageValue(messageId); }
    AppCore& Core() { return *core; }
    TFormPtp* PtpWindow() const { return ptpWindow; }
    TFormCampbell* CampbellWindow() const { return campbellWindow; }
    TFormStressIndex* StressIndexWindow() const { return stressIndexWindow; }
    TFormLoops* LoopsWindow() const { return loopsWindow; }

    // Window, strip and view commands.
    void ToggleSignalStrip(QAction* item, TLinePlot* strip, QWidget* panel, QWidget* upDown, int number);
    void Volume1Click();
    void Flow1Click();
    void Paw1Click();
    void Pes1Click();
    void Pl1Click();
    void Pga1Click();
    void Pdi1Click();
    void CO21Click();
    void All1Click();
    void PesPae1Click();
    void Deltas1Click();
    void SignalUnits1Click();
    void HMSFormatClick();
    void LoadTimeFormatSetting();
    void UpdateTimeScaleText();
    void ToolButton6Click();
    void ToolButton7Click();
    void ToolButton9Click();
    void ToolButton17Click();
    void ToolButton20Click();
    void ToolButton42Click();
    void ToolButton13Click();
    void ToolButton14Click();
    void ToolButton21Click();
    void ToolButton16Click();
    void StripWheelWindowProc(int wheelDelta, bool ctrlHeld);

    // Strip controls, one family per button of a strip's panel.
    void StripUpClick(StripIndex strip);
    void StripDownClick(StripIndex strip);
    void StripPlusClick(StripIndex strip);
    void StripMinusClick(StripIndex strip);
    void StripAutoscaleClick(StripIndex strip);
    void StripResetClick(StripIndex strip);
    void ToolButton46Click();
    void ToolButton45Click();
    void ImageMouseMove(int x, Qt::KeyboardModifiers modifiers);
    void ImageMouseDown(int x, Qt::KeyboardModifiers modifiers);
    void ImageMouseUp();

    // Numeric panels and their choice menus (one per panel, the item's data is the ParameterId).
    static uint32_t ParameterColor(int id);
    void RR2Click(QAction* item) { ChooseParameter(0, item); }
    void MenuItem1Click(QAction* item) { ChooseParameter(1, item); }
    void MenuItem29Click(QAction* item) { ChooseParameter(2, item); }
    void MenuItem57Click(QAction* item) { ChooseParameter(3, item); }
    QMenu* ParameterMenu(int panel) const { return parameterMenus[size_t(panel)]; }

    // Connection watchdog.
    void CheckConnectionTimerTimer();
    bool CheckDeviceLink();
    int PanelParameterId(int panel) const { return panelIds[size_t(panel)]; }

    // What the rest of the program and the tests look at.
    TIniFile& Settings() { return settings; }
    const MainSettings& StartupSettings() const { return config; }
    StudyData* Study() const { return &core->Study(); }
    ProcessData* Processor() const { return &core->Processing(); }
    TVantrel* ReplayEncoder() const { return core->ReplayEncoder(); }
    TFormSaveStudy* SaveStudyDialog() const { return saveStudyDialog; }
    TLinePlot* Plot(StripIndex strip) const { return plots[strip].get(); }
    TLinePlot* StripByNumber(int number) const;
    TStripImage* StripImage(int number) const { return rows[size_t(number)].image; }
    QAction* StripMenuItem(int number) const { return rows[size_t(number)].item; }
    QMenu* SignalsMenu() const { return signalsMenu; }
    QAction* ToolButton(const char* name) const;
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text);

    // Views of the core (AppCore::Window, IFramePipelineView, StudyControl::Host, IAcquisitionView).
    void SetMonitorScales(double flowScale, double pressureScale) override;
    void SetStatusText(int panel, const std::string& text) override;
    void LoopsMarkBreathStart(int offset, uint32_t onsetAge) override;
    void VolumeStripSubtractFromLast(int offset, uint32_t onsetAge) override;
    void UpdateParameterPanels() override;
    void RefreshParametersWindow() override;
    void SetCapnographyBreath(TBreath* breath) override;
    void RefreshCapnographyParameters() override;
    void LoopsAddSample(int volume, int flow, int paw, int pes) override;
    void FeedReplaySample(int messageId, int messageValue, int flow, int volume, int paw, int pes, int pga,
                          int co2) override;
    void SetButtonEnabled(StudyControl::Button button, bool enabled) override;
    void SetStartHint(const std::string& hint) override;
    void BringStartToFront() override;
    void SetCaption(const std::string& caption) override;
    void ShowInformation(const std::string& text) override;
    void ShowWarning(const std::string& caption, const std::string& text) override;
    StudyControl::SaveStudyAnswer RunSaveStudyDialog(bool show) override;
    void ResetStrips() override;
    void ResetAnalysisWindows() override;
    void SetAnalysisFrozen(bool frozen) override;
    void StartCapnograph() override;
    void SetStartEnabled(bool enabled) override;
    void EnableStartButton() override;
    void AutoStartIfConfigured() override;
    void AskDifferentDevice(std::function<void(bool)> answer) override;
    void SetLoadProgressText(const std::string& text) override;
    void LoadFinished(const std::string& message, const std::string& title) override;
    void StopInvalidStudy(const std::string& message, const std::string& title) override;

    // Review program: opening a study, the shown window, breath selection and marking.
    void ToolButton26Click();
    void LaunchStudyInNewInstance(const QString& path);
    bool OpenHereOrInNewInstance(const QString& name);
    void OpenStudy();
    void SetReviewLayout();
    void OpenCommandLineStudy();
    void ScrollStripsTo(int position);
    void ReviewSrcollBarChange();
    void ImageClick(bool ctrlHeld) { SelectBreathOn(kFlow, ctrlHeld); }
    void ImageClickPes(bool ctrlHeld) { SelectBreathOn(kPes, ctrlHeld); }
    void ShowSelectedBreath();
    void MarkAllBreaths();
    void UnmarkAllBreaths();
    bool AllBreathsMarked() const;
    bool IsLoading() const { return IsDrawingSuspended(); }
    bool IsStudyLoaded() const { return studyLoaded; }
    const QString& StudyPath() const { return studyPath; }
    bool IsTextStudy() const { return textStudy; }
    TBreath* SelectedBreath() const { return selectedBreath; }
    QTimer* DrawTimer() const { return drawTimer; }
    int GetTimeScaleIndex() const { return timeScaleIndex; }
    int GetVisibleStripCount() const { return visibleStripCount; }
    int GetTimeAxisStrip() const { return timeAxisStrip; }
    unsigned GetDrawTickCounter() const { return drawTickCounter; }
    unsigned GetLoopsTickCounter() const { return loopsTickCounter; }
    static unsigned DisplayTickCount() { return displayTickCount.load(std::memory_order_relaxed); }
    bool IsFullRedrawRequested() const { return fullRedrawRequest.load(std::memory_order_acquire) != 0; }
    bool IsAxesRedrawRequested() const { return axesRedrawRequest.load(std::memory_order_acquire) != 0; }
    const TPlotViewOptions& ViewOptions() const { return viewOptions; }
    bool IsHmsTimeFormat() const;
    const QString& CommandLineArgument() const { return commandLineArgument; }
    int GetCo2Unit() const { return co2Unit; }
    int GetAutoStart() const { return core->Control().GetAutoStart(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct StripRow
    {
        TStripImage* image = nullptr;
        QWidget* panel = nullptr;
        QSpinBox* upDown = nullptr;
        QAction* item = nullptr;
        int strip = -1;  // StripIndex, -1 for rows without a strip
    };

    void BuildStripRows();
    void BuildStatusBar();
    void BuildSignalsMenu();
    void BuildParameterMenus();
    void ChooseParameter(int panel, QAction* item);
    void CreateStrips();
    void ConnectCommands();
    void ApplyReviewLayout();
    void ToggleStripRow(int number);
    void ClearStripPictures(bool allRows);
    void SetLineStyle(double penWidth, int fillMode, double windowPenWidth);
    void ForEachPlot(const std::function<void(TLinePlot&)>& f) const;
    void ForEachShownStrip(const std::function<void(StripIndex)>& f) const;
    void ReviewTick();
    void DrawingSteps();
    void SelectBreathOn(StripIndex strip, bool ctrlHeld);
    void ReviewKeyDown(QKeyEvent* event);
    // Runs f on the GUI thread: at once when called there, else queued in call order (dropped
    // when it arrives after Shutdown).
    void OnGuiThread(std::function<void()> f);
    static void Call(const std::function<void()>& hook)
    {
        if (hook)
            hook();
    }

    std::unique_ptr<Ui::TSDIAppForm> ui;
    TIniFile settings;
    MainSettings config;
    std::unique_ptr<AppCore> core;
    SignalTextFile signalFile;
    TFormPtp* ptpWindow = nullptr;
    TFormCampbell* campbellWindow = nullptr;
    TFormStressIndex* stressIndexWindow = nullptr;
    TFormLoops* loopsWindow = nullptr;
    // Review program: the shown breath's respiratory rate, 1.0 while none is shown.
    std::atomic<double> shownBreathRate{1.0};
    TFormSaveStudy* saveStudyDialog = nullptr;
    std::array<std::unique_ptr<TLinePlot>, kStripCount> plots;
    std::array<StripRow, kStripNumbers> rows;
    std::array<QLabel*, kStatusPanels> statusPanels{};
    QMenu* signalsMenu = nullptr;
    std::array<QMenu*, MainSettings::kPanelCount> parameterMenus{};
    QTimer* drawTimer = nullptr;
    QTimer* checkConnectionTimer = nullptr;
    std::vector<TThread*> workers;
    bool shutDown = false;

    std::atomic<int> fullRedrawRequest{1};
    std::atomic<int> axesRedrawRequest{1};
    std::atomic<bool> drawingSuspended{false};
    unsigned drawTickCounter = 0;
    unsigned loopsTickCounter = 0;
    int loopsRefreshDivisor = 8;
    static std::atomic<unsigned> displayTickCount;
    AnalysisWindowHooks analysisHooks;

    bool capnographRunning = false;
    // Review program.
    std::mutex loadTextLock;
    std::string loadProgressText;
    bool commandLineStudyOpened = false;
    bool studyLoaded = false;
    QString studyPath;
    bool textStudy = false;
    TBreath* selectedBreath = nullptr;
    int co2Unit = 0;

    int timeScaleIndex = 3;
    int visibleStripCount = kStripNumbers;
    int timeAxisStrip = -1;  // StripIndex of the strip with the time texts
    std::array<bool, kStripNumbers> hover{};
    TPlotViewOptions viewOptions;
    std::array<int, MainSettings::kPanelCount> panelIds{5, 8, 17, 6};
    QString commandLineArgument;
};
