#pragma once
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "app/DrawPacer.h"
#include "app/MainSettings.h"
#include "app/ProgramKind.h"
#include "app/ScreenshotName.h"
#include "app/StripControls.h"
#include "app/StripGrid.h"
#include "app/TPlotViewOptions.h"
#include "model/ParameterCatalogue.h"
#include "platform/IniFile.h"

class QAction;
class QMenu;
class QTimer;
class ConnectionWatchdog;
class D2xxDriver;
class IAnalysisWindow;
class IProgramBehaviour;
class ProcessData;
class StudyData;
class TAnalysisWindows;
class TBreath;
class TCoreViews;
class CapnographStartUi;
class TFormCampbell;
class TFormCapnographControl;
class TFormComment;
class TConfigFormMedibus;
class TAboutBox;
class TFormLoops;
class TFormPtp;
class TFormSaveStudy;
class TFormStressIndex;
class TLinePlot;
class TMainStatusBar;
class TMainToolBar;
class TNumericPanels;
class TReviewBehaviour;
class TReviewExport;
class TQuitWait;
class TScreenshots;
class TStripImage;
class TVantrel;
struct MainWindowParts;

namespace Ui {
class TSDIAppForm;
}

// The main window of both programs: it holds its parts (tool bar, numeric panels, strip grid and
// strip controls, status bar, draw pacer, analysis windows, the views of the core and the program's
// own behaviour) and the application core, and forwards its commands to them.
class TSDIAppForm : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kStripNumbers = TStripGrid::kStripNumbers;

    // arguments: the program's command line, program path first. d2xx: the USB serial bridge
    // driver of the acquisition program; without it no monitor link and no device search exist.
    TSDIAppForm(ProgramKind program, const QStringList& arguments, std::unique_ptr<D2xxDriver> d2xx = {},
                QWidget* parent = nullptr);
    ~TSDIAppForm() override;

    // Stops the timers, the export and the core's workers; runs once, before any window is destroyed.
    void Shutdown();

    // Draw timer and live display.
    void DrawTimerTimer();
    void AdvancePlots() { pacer->AdvancePlots(IsPaused()); }
    void RedrawAxes() { pacer->RedrawAxes(); }
    void RedrawAll() { pacer->RedrawAll(); }
    void DrawIncrement() { pacer->DrawIncrement(); }
    void ShowLoadingAnimation() { pacer->ShowLoadingAnimation(); }
    void FormResize();
    void RequestFullRedraw() { requests.RequestFullRedraw(); }
    void SetDrawingSuspended(bool suspended) { requests.SetDrawingSuspended(suspended); }
    bool IsRecording() const { return core->Control().IsRecording(); }
    bool IsPaused() const { return core->Control().GetPaused() != 0; }

    // Study commands and services, forwarded to the core.
    void ToolButton8Click() { core->Control().Start(); }
    void ToolButton10Click() { core->Control().Stop(); }
    void ToolButton1Click() { core->Control().Pause(); }
    void ToggleAcquisition(bool ctrl) { core->Control().ToggleAcquisition(ctrl); }
    void ResetAcquisition(uint32_t startOffset) { core->Control().ResetAcquisition(startOffset); }
    void ClearBreaths() { core->Control().ClearBreaths(); }
    void AppendStudyComment(const std::string& text) { core->Control().AppendStudyComment(text); }
    void RecordBodyWeight(float kg);
    void ParseMonitorByte(uint8_t byte, double co2) { core->ParseMonitorByte(byte, co2); }
    uint32_t RebaseVolume() { return core->Pipeline().RebaseVolume(); }
    void ReplaySample(double flow, double volume, double paw, double pes, double pga, double co2)
    {
        core->ReplaySample(flow, volume, paw, pes, pga, co2);
    }
    std::string ParameterShortName(int id) const { return ParameterCatalogue::ParameterShortName(id); }
    std::string ParameterUnitText(int id) const;
    std::string ParameterValueText(int id) const;
    // The shown study's channels as a signal text file; a failure is told in a message box.
    void WriteSignalFile(const QString& fileName);
    int LastMessageValue(int messageId) const { return core->LastMessageValue(messageId); }

    // Window, strip and view commands.
    void ToggleSignalStrip(QAction* item, TLinePlot* strip, QWidget* panel, QWidget* upDown, int number)
    {
        strips->ToggleSignalStrip(item, strip, panel, upDown, number);
    }
    void Volume1Click() { strips->ToggleStripRow(3); }
    void Flow1Click() { strips->ToggleStripRow(4); }
    void Paw1Click() { strips->ToggleStripRow(5); }
    void Pes1Click() { strips->ToggleStripRow(6); }
    void Pl1Click() { strips->ToggleStripRow(7); }
    void Pga1Click() { strips->ToggleStripRow(8); }
    void Pdi1Click() { strips->ToggleStripRow(9); }
    void CO21Click() { strips->ToggleStripRow(10); }
    void All1Click() { strips->ShowAllStrips(); }
    void PesPae1Click() { strips->TogglePesPae(); }
    void Deltas1Click() { strips->ToggleDeltas(); }
    void SignalUnits1Click() { strips->ToggleSignalUnits(); }
    void HMSFormatClick() { strips->ToggleHmsFormat(); }
    void LoadTimeFormatSetting() { strips->LoadTimeFormatSetting(); }
    void UpdateTimeScaleText();
    void ToolButton6Click();
    void ToolButton7Click();
    void ToolButton9Click();
    void ToolButton17Click();
    void ToolButton20Click();
    void ToolButton42Click();
    void ToolButton3Click();
    void ToolButton4Click();
    void ToolButton27Click();
    void ToolButton47Click();
    void ToolButton48Click();
    // CO2 Zero.
    void ToolButton29Click();
    // Comment, Configuration, Software Information.
    void ToolButton24Click();
    void ToolButton35Click();
    void ToolButton23Click();
    void ToolButton13Click() { SetLineStyle(1.0, 0, 1.0); }
    void ToolButton14Click() { SetLineStyle(2.0, 0, 2.0); }
    void ToolButton21Click() { SetLineStyle(1.0, 1, 2.0); }
    void ToolButton16Click() { strips->ClearCursors(); }
    void StripWheelWindowProc(int wheelDelta, bool ctrlHeld) { stripControls->StripWheelWindowProc(wheelDelta, ctrlHeld); }

    // Strip controls, one family per button of a strip's panel.
    void StripUpClick(StripIndex strip) { stripControls->StripUpClick(strip); }
    void StripDownClick(StripIndex strip) { stripControls->StripDownClick(strip); }
    void StripPlusClick(StripIndex strip) { stripControls->StripPlusClick(strip); }
    void StripMinusClick(StripIndex strip) { stripControls->StripMinusClick(strip); }
    void StripAutoscaleClick(StripIndex strip) { stripControls->StripAutoscaleClick(strip); }
    void StripResetClick(StripIndex strip) { stripControls->StripResetClick(strip); }
    void ToolButton46Click() { stripControls->AutoscaleShownStrips(); }
    void ToolButton45Click() { stripControls->ResetShownStrips(); }
    void ImageMouseMove(int x, Qt::KeyboardModifiers modifiers) { strips->MouseMove(x, modifiers); }
    void ImageMouseDown(int x, Qt::KeyboardModifiers modifiers) { strips->MouseDown(x, modifiers); }
    void ImageMouseUp() { strips->MouseUp(); }

    // Numeric panels and their choice menus (one per panel, the item's data is the ParameterId).
    void UpdateParameterPanels();
    int PanelParameterId(int panel) const;
    QMenu* ParameterMenu(int panel) const;

    // Screenshots: the main window's picture between the tool bar and the status bar.
    void ToolButton25Click();
    void TakeScreenshot();

    // Connection watchdog.
    void CheckConnectionTimerTimer();
    bool CheckDeviceLink() { return core->Link() && core->Link()->CheckDeviceLink(); }

    // Review program: opening a study, the shown window, breath selection and marking.
    void ToolButton26Click();
    // Export Data.
    void ToolButton34Click();
    void LaunchStudyInNewInstance(const QString& path);
    void OpenStudy();
    void SetReviewLayout();
    void OpenCommandLineStudy();
    void ScrollStripsTo(int position);
    void ReviewSrcollBarChange();
    void ShowSelectedBreath();
    void ShowBreathInLoops(const TBreath& breath);
    void ShowBreathParameters(const TBreath& breath);
    void MarkAllBreaths();
    void UnmarkAllBreaths();
    bool AllBreathsMarked() const;

    // The parts, for the rest of the program and the tests.
    AppCore& Core() { return *core; }
    TCoreViews& Views() { return *views; }
    TStripGrid& Strips() { return *strips; }
    TDrawPacer& Pacer() { return *pacer; }
    const RedrawRequests& Requests() const { return requests; }
    TMainToolBar& ToolBar() { return *toolBar; }
    TMainStatusBar& StatusBar() { return *statusBar; }
    TAnalysisWindows& AnalysisWindows() { return *analysisWindows; }
    TScreenshots& Screenshots() { return *screenshots; }
    // Null in the acquisition program.
    TReviewBehaviour* Review() const { return review; }
    TIniFile& Settings() { return settings; }
    const MainSettings& StartupSettings() const { return config; }
    ProgramKind Program() const { return program; }
    StudyData* Study() const { return &core->Study(); }
    ProcessData* Processor() const { return &core->Processing(); }
    TVantrel* ReplayEncoder() const { return core->ReplayEncoder(); }
    TFormSaveStudy* SaveStudyDialog() const { return saveStudyDialog; }
    TFormComment* CommentForm() const { return commentForm; }
    TConfigFormMedibus* ConfigForm() const { return configForm; }
    TAboutBox* AboutBox() const { return aboutBox; }
    TFormPtp* PtpWindow() const;
    TFormCampbell* CampbellWindow() const;
    TFormStressIndex* StressIndexWindow() const;
    TFormLoops* LoopsWindow() const;
    TLinePlot* Plot(StripIndex strip) const { return strips->Plot(strip); }
    TStripImage* StripImage(int number) const { return strips->Image(number); }
    QAction* StripMenuItem(int number) const { return strips->MenuItem(number); }
    QAction* ToolButton(const char* name) const;
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text);
    QTimer* DrawTimer() const { return drawTimer; }
    static unsigned DisplayTickCount() { return TDrawPacer::DisplayTickCount(); }
    const QString& CommandLineArgument() const { return commandLineArgument; }
    int GetCo2Unit() const { return co2Unit; }
    int GetAutoStart() const { return core->Control().GetAutoStart(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildParts(std::unique_ptr<D2xxDriver> d2xx);
    void EndOpenDialogs();
    void ConnectCommands();
    void SetLineStyle(double penWidth, int fillMode, double windowPenWidth);
    // Shows the window and redraws the strips it may have covered.
    void ShowAnalysisWindow(IAnalysisWindow* window);
    TReviewBehaviour& ReviewProgram() const;
    ScreenshotContext ScreenshotNameParts() const;

    const ProgramKind program;
    std::unique_ptr<Ui::TSDIAppForm> ui;
    TIniFile settings;
    MainSettings config;
    int co2Unit = 0;
    QString commandLineArgument;
    RedrawRequests requests;
    std::unique_ptr<MainWindowParts> parts;
    std::unique_ptr<TCoreViews> views;
    std::unique_ptr<IProgramBehaviour> behaviour;
    TReviewBehaviour* review = nullptr;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<TMainStatusBar> statusBar;
    std::unique_ptr<TMainToolBar> toolBar;
    std::unique_ptr<TStripGrid> strips;
    std::unique_ptr<TDrawPacer> pacer;
    std::unique_ptr<TStripControls> stripControls;
    std::unique_ptr<TNumericPanels> panels;
    std::unique_ptr<TAnalysisWindows> analysisWindows;
    std::unique_ptr<ConnectionWatchdog> watchdog;
    std::unique_ptr<TScreenshots> screenshots;
    TFormSaveStudy* saveStudyDialog = nullptr;
    // The CO2-module dialog and the first Start's window side (acquisition program with a sensor).
    TFormCapnographControl* capnographControl = nullptr;
    std::unique_ptr<CapnographStartUi> capnographStart;
    std::unique_ptr<TReviewExport> reviewExport;
    TFormComment* commentForm = nullptr;
    TConfigFormMedibus* configForm = nullptr;
    TAboutBox* aboutBox = nullptr;
    QTimer* drawTimer = nullptr;
    QTimer* checkConnectionTimer = nullptr;
    bool shutDown = false;
    TQuitWait* quitWait = nullptr; // a quit that waits for the study file
};
