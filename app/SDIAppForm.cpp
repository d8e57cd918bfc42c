// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "acquisition/Capnograph.h"
#include "acquisition/TVantrel.h"
#include "analysis/OcclusionAnalysis.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "platform/TThread.h"

#include "app/SDIAppForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include "acquisition/qt/CapnographStartUi.h"
#include "acquisition/qt/TFormCapnographControl.h"
#include "analysis/qt/TFormCampbell.h"
#include "analysis/qt/TFormEsophagicMonitor.h"
#include "analysis/qt/TFormLongPauseMeassurement.h"
#include "analysis/qt/TFormParameters.h"
#include "analysis/qt/TFormTrends.h"
#include "analysis/qt/TFormVolumetricCapnography.h"
#include "analysis/qt/TFormLoops.h"
#include "analysis/qt/TFormPtp.h"
#include "analysis/qt/TFormStressIndex.h"
#include "app/AcquisitionBehaviour.h"
#include "app/AnalysisWindows.h"
#include "app/ConnectionWatchdog.h"
#include "app/CoreViews.h"
#include "app/MainStatusBar.h"
#include "app/MainToolBar.h"
#include "app/NumericPanels.h"
#include "app/ProgramVersion.h"
#include "app/QuitWait.h"
#include "app/Screenshots.h"
#include "app/TAboutBox.h"
#include "app/TFormComment.h"
#include "acquisition/qt/TConfigFormMedibus.h"
#include "app/SignalTextFile.h"
#include "app/TFormSaveStudy.h"
#include "app/TLinePlot.h"
#include "gui/TStripImage.h"
#include "gui/AnalysisWindow.h"
#include "gui/AvxStateFilter.h"
#include "review/qt/ReviewBehaviour.h"
#include "review/qt/ReviewExport.h"
#include "ui_SDIAppForm.h"

// Builds the whole window in a fixed order: the designer widgets first, then the settings and the
// CO2 unit, then every part, then the startup view and the commands. The two timers start only at
// the very end, after ConnectCommands has wired their handlers, so no tick can reach a half-built
// window.
TSDIAppForm::TSDIAppForm(ProgramKind program_, const QStringList& arguments, std::unique_ptr<D2xxDriver> d2xx,
                         QWidget* parent)
    : QMainWindow(parent), program(program_), ui(std::make_unique<Ui::TSDIAppForm>()),
      settings(MainSettings::PrepareSettingsFile(program_ == ProgramKind::Review)),
      parts(std::make_unique<MainWindowParts>())
{
    // Each widget that BuildParts hands to the parts comes from ui, so the designer form must
    // exist before anything else is made.
    ui->setupUi(this);
    // The drawing thread of the whole program: best effort, silently kept when not allowed.
    TThread::SetCurrentThreadPriority(TThreadPriority::tpTimeCritical);
    // The filter is installed on the whole application, so it sees the events of every window, and
    // it is given this window as its parent.
    qApp->installEventFilter(new AvxStateFilter(this));
    const bool reviewProgram = program == ProgramKind::Review;
    setWindowTitle(QString::fromLatin1(ProgramName(reviewProgram)));
    config.Load(settings);
    // A copy of the configured unit; ParameterUnitText, the strips and the review program's CO2
    // scale all read this member, not config.
    co2Unit = config.co2Unit;
    // Only the first argument after the program path is kept; any further ones are ignored, and
    // with none the member stays empty.
    if (arguments.size() >= 2)
        commandLineArgument = arguments.at(1);

    // BuildParts reads co2Unit and commandLineArgument, and the review behaviour takes the
    // argument, so both must be set before this call.
    BuildParts(std::move(d2xx));
    UpdateTimeScaleText();
    strips->ApplyStartupView(config);
    core->SetAutoStart(config.autoStart);
    panels->UpdateParameterPanels();
    ConnectCommands();
    core->ResumeDiscovery();
    strips->LoadTimeFormatSetting();
    aboutBox->VersionCheckClick();

    // Both requests are already pending before the draw timer starts, so its first tick draws the
    // whole window.
    requests.RequestBoth();
    drawTimer->start();
    checkConnectionTimer->start();
}

// Each part's pointer goes into parts right after the part is made, so any part made later,
// including those that were given *parts, can find the earlier ones through it.
void TSDIAppForm::BuildParts(std::unique_ptr<D2xxDriver> d2xx)
{
    const bool reviewProgram = program == ProgramKind::Review;
    parts->requests = &requests;
    views = std::make_unique<TCoreViews>(*this, *parts);
    parts->views = views.get();

    // The program's own behaviour first: the review program's takes the load's calls.
    if (reviewProgram) {
        // The review behaviour is made before the core because AppCore::Views below takes the
        // review pointer; if the order were swapped, the core would get a null pointer even in the
        // review program.
        auto r = std::make_unique<TReviewBehaviour>(
            *this, *parts, TReviewBehaviour::Widgets{ui->ReviewSrcollBar, ui->ReviewParameters, ui->ParamsGridPanel},
            commandLineArgument, [this] { FormResize(); });
        // A raw pointer is taken before ownership moves into behaviour; review stays null in the
        // acquisition program, and every review-only command tests it or relies on it.
        review = r.get();
        behaviour = std::move(r);
        // Loaded studies store CO2 in the unit's counts.
        TBreath::SetCO2Scale(MainSettings::StripFor(kCO2, co2Unit).countsPerUnit);
    } else {
        // The acquisition program gets the same scroll bar and parameter widgets, but no review
        // pointer.
        behaviour = std::make_unique<TAcquisitionBehaviour>(*this, *parts, ui->ReviewParameters, ui->ReviewSrcollBar);
    }

    // The study, the engines, the processing, the parser and pipeline, and in the acquisition
    // program the study writer, the monitor link and its (suspended) threads.
    core = std::make_unique<AppCore>(reviewProgram, settings,
                                     AppCore::Views{*views, *views, *views, reviewProgram ? nullptr : views.get(),
                                                    review},
                                     std::move(d2xx));
    parts->core = core.get();

    statusBar = std::make_unique<TMainStatusBar>(ui->StatusBar);
    parts->statusBar = statusBar.get();
    toolBar = std::make_unique<TMainToolBar>(ui->ToolBar1, program);
    parts->toolBar = toolBar.get();

    // The four tables below are indexed by strip number, and grid.rows[n] joins the nth entry of
    // each. For example, index 3 joins ImageVol, VolPanel, UpDownVol and Volume1, which is the row
    // that Volume1Click toggles with ToggleStripRow(3), so all four tables must keep the same
    // order.
    TStripGrid::Widgets grid{};
    TStripImage* images[kStripNumbers] = {ui->Image0,   ui->Image1,   ui->Image2,   ui->ImageVol,
                                          ui->ImageFlow, ui->ImagePaw, ui->ImagePes, ui->ImagePtr,
                                          ui->ImagePga, ui->ImagePdi, ui->ImageCO2, ui->ImageEIT};
    QWidget* rowPanels[kStripNumbers] = {ui->Panel0,   ui->Panel1,   ui->Panel2,   ui->VolPanel,
                                         ui->FlowPanel, ui->PawPanel, ui->PesPanel, ui->PtrPanel,
                                         ui->PgaPanel, ui->PdiPanel, ui->CO2Panel, ui->EITPanel};
    QSpinBox* upDowns[kStripNumbers] = {ui->UpDown0,   ui->UpDown1,   ui->UpDown2,   ui->UpDownVol,
                                        ui->UpDownFlow, ui->UpDownPaw, ui->UpDownPes, ui->UpDownPtr,
                                        ui->UpDownPga, ui->UpDownPdi, ui->UpDownCO2, ui->UpDownEIT};
    QAction* items[kStripNumbers] = {ui->Signal0Item, ui->Signal1Item, ui->Signal2Item, ui->Volume1,
                                     ui->Flow1,       ui->Paw1,        ui->Pes1,        ui->Pl1,
                                     ui->Pga1,        ui->Pdi1,        ui->CO21,        ui->EIT1};
    for (int n = 0; n < kStripNumbers; ++n)
        grid.rows[size_t(n)] = {images[n], rowPanels[n], upDowns[n], items[n], -1};
    grid.grid = ui->SignalsGridLayout;
    grid.gridPanel = ui->SignalsGridPanel;
    grid.all = ui->All1;
    grid.hmsFormat = ui->HMSFormat;
    grid.pesPae = ui->PesPae1;
    grid.deltas = ui->Deltas1;
    grid.signalUnits = ui->SignalUnits1;
    // The strips need the study and the shared redraw requests. A click on a strip goes to
    // behaviour, which was set above, so the program's own behaviour decides what a click does.
    strips = std::make_unique<TStripGrid>(grid, settings, core->Study(), requests);
    strips->CreateStrips(config, co2Unit);
    strips->stripClicked = [this](int number, bool ctrlHeld) { behaviour->StripClicked(number, ctrlHeld); };
    parts->strips = strips.get();

    // The pacer draws through the strips, so it is made after them.
    pacer = std::make_unique<TDrawPacer>(requests, *strips, core->Study());
    parts->pacer = pacer.get();
    // Eight rows of six buttons, passed in this fixed order.
    stripControls = std::make_unique<TStripControls>(
        *strips, requests,
        TStripControls::Buttons{{
            {ui->BitBtn13, ui->BitBtn14, ui->BitBtn15, ui->BitBtn16, ui->BitBtn51, ui->BitBtn52},
            {ui->BitBtn9, ui->BitBtn10, ui->BitBtn11, ui->BitBtn12, ui->BitBtn45, ui->BitBtn46},
            {ui->BitBtn17, ui->BitBtn18, ui->BitBtn19, ui->BitBtn20, ui->BitBtn53, ui->BitBtn54},
            {ui->BitBtn21, ui->BitBtn22, ui->BitBtn23, ui->BitBtn24, ui->BitBtn55, ui->BitBtn56},
            {ui->BitBtn25, ui->BitBtn26, ui->BitBtn27, ui->BitBtn28, ui->BitBtn57, ui->BitBtn58},
            {ui->BitBtn29, ui->BitBtn30, ui->BitBtn31, ui->BitBtn32, ui->BitBtn59, ui->BitBtn60},
            {ui->BitBtn33, ui->BitBtn34, ui->BitBtn35, ui->BitBtn36, ui->BitBtn61, ui->BitBtn62},
            {ui->BitBtn37, ui->BitBtn38, ui->BitBtn39, ui->BitBtn40, ui->BitBtn63, ui->BitBtn64},
        }});
    // Four numeric panels, each a grid panel with three labels.
    panels = std::make_unique<TNumericPanels>(
        std::array<TNumericPanels::Panel, TNumericPanels::kPanelCount>{{
            {ui->GridPanel4, ui->Label1, ui->Label2, ui->Label9},
            {ui->GridPanel5, ui->Label3, ui->Label4, ui->Label10},
            {ui->GridPanel6, ui->Label5, ui->Label6, ui->Label11},
            {ui->GridPanel7, ui->Label7, ui->Label8, ui->Label12},
        }},
        settings, core->Study(), config);
    parts->panels = panels.get();
    analysisWindows = std::make_unique<TAnalysisWindows>(this, *core, settings, *pacer, requests);
    parts->analysisWindows = analysisWindows.get();
    // The dialog's body-weight callback leads to RecordBodyWeight, which stores the weight in the
    // study.
    saveStudyDialog = new TFormSaveStudy(this, settings.FileName(), [this](float kg) { RecordBodyWeight(kg); },
                                         reviewProgram);
    parts->saveStudyDialog = saveStudyDialog;
    // The CO2 dialog and its start window exist only when the core has a CO2 sensor; otherwise
    // capnographControl stays null and parts->capnographStart is never set. The port lambda
    // captures the sensor pointer, not the window.
    if (Capnograph* sensor = core->CO2Sensor()) {
        capnographControl = new TFormCapnographControl(this, settings.FileName(), core->Co2Scale(),
                                                       ParameterUnitText(109),
                                                       [sensor] { return sensor->CapnographPortHandle(); });
        capnographStart = std::make_unique<CapnographStartUi>(*capnographControl, this,
                                                              [this] { requests.RequestFullRedraw(); });
        parts->capnographStart = capnographStart.get();
    }
    // Review export exists only in the review program, so reviewExport implies review, which
    // ToolButton34Click relies on.
    if (review) {
        reviewExport = std::make_unique<TReviewExport>(*this, *parts);
        parts->reviewExport = reviewExport.get();
        // The occlusion window captures from the shown window of the study.
        analysisWindows->Occlusion()->visibleStretch = [this] {
            const TLinePlot& flow = *strips->Plot(kFlow);
            return OcclusionAnalysis::Stretch{flow.GetWindowStart(), flow.GetWindowStart() + flow.GetVisibleSampleCount()};
        };
    }
    commentForm = new TFormComment(this, settings.FileName(), [this](const std::string& t) { AppendStudyComment(t); });
    configForm = new TConfigFormMedibus(
        this, settings,
        {[this] { return GetAutoStart(); }, [this](int v) { core->SetAutoStart(v); },
         [this] { return IsRecording(); }},
        reviewProgram);
    // Texts the about box reports are shown in the status bar's notice panel.
    aboutBox = new TAboutBox(this, [this](const QString& t) { SetStatusText(kNoticePanel, t); });
    const ProgramVersion version = ProgramVersion::Running();
    aboutBox->SetVersionText(QString::fromStdString(version.Text()),
                             QString::fromLatin1(ProgramName(reviewProgram)));
    aboutBox->SetVersionNumbers(version);
    screenshots = std::make_unique<TScreenshots>(this, reviewProgram, [this] { return ScreenshotNameParts(); });
    analysisWindows->SetScreenshotService([this](const ScreenshotRequest& r) { screenshots->Save(r); });

    // The hooks let the watchdog ask about recording, the display tick and the device link without
    // knowing the window. The fourth hook disables Start and resumes the device search; the fifth
    // pauses 200 ms.
    watchdog = std::make_unique<ConnectionWatchdog>(ConnectionWatchdog::Hooks{
        [this] { return IsRecording(); },
        [] { return DisplayTickCount(); },
        [this] { return CheckDeviceLink(); },
        [this] {
            toolBar->SetStartEnabled(false);
            core->ResumeDiscovery();
        },
        [] { QThread::msleep(200); }});

    // Both timers are made here but are neither connected nor started; ConnectCommands wires them
    // and the constructor starts them.
    drawTimer = new QTimer(this);
    drawTimer->setObjectName(QStringLiteral("DrawTimer"));
    // The program's behaviour chooses the draw pace.
    drawTimer->setInterval(behaviour->DrawInterval());
    checkConnectionTimer = new QTimer(this);
    checkConnectionTimer->setObjectName(QStringLiteral("CheckConnectionTimer"));
    // The connection check ticks once a second.
    checkConnectionTimer->setInterval(1000);
}

TSDIAppForm::~TSDIAppForm()
{
    // When closeEvent has already shut down, the flag makes this second call return at once.
    Shutdown();
}

void TSDIAppForm::Shutdown()
{
    // closeEvent calls Shutdown on every close attempt, including those it then ignores, so the
    // flag keeps the steps to a single run.
    if (shutDown)
        return;
    shutDown = true;
    // The views stop first, then the timers, so no further draw or connection tick starts. The
    // export and the core's workers stop last.
    views->Shutdown();
    drawTimer->stop();
    checkConnectionTimer->stop();
    if (reviewExport)
        reviewExport->Shutdown();
    core->Shutdown();
}

void TSDIAppForm::closeEvent(QCloseEvent* event)
{
    // The timers and workers stop even when the close below is put off for the study file, so the
    // wait runs without drawing or connection checks.
    Shutdown();
    if (quitWait) {
        // Already waiting for the study file: the wait says what is left.
        event->ignore();
        return;
    }
    // Dialogs are ended before the writer check, so a dialog's own event loop cannot keep running
    // behind the wait box.
    EndOpenDialogs();
    // What the study file has not taken yet is written before the program ends; the window says
    // so meanwhile and stays usable for it.
    if (const StudyFileWriter* writer = core->Writer(); writer && writer->IsWriting()) {
        // The close is refused for now. The wait's done callback runs from the wait's own timer
        // tick, so the wait is deleted later rather than at once, and close() is then called
        // again. That second call finds quitWait null and the writer idle, and goes on to quit.
        event->ignore();
        quitWait = new TQuitWait(this, *writer, [this] {
            quitWait->deleteLater();
            quitWait = nullptr;
            close();
        });
        return;
    }
    // The base handler accepts the event, and then the application's event loop is told to end.
    QMainWindow::closeEvent(event);
    // Also when a dialog's own event loop runs: every loop returns, and none starts any more.
    QCoreApplication::quit();
}

// A dialog still open now would keep its event loop, and the program with it, running (the CO2
// dialog's Skip even asks for a click): each one ends as cancelled, without its closing steps.
void TSDIAppForm::EndOpenDialogs()
{
    // Each visible top-level dialog is ended as rejected; hidden ones and widgets that are not
    // dialogs are left as they are.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
}

void TSDIAppForm::ConnectCommands()
{
    connect(drawTimer, &QTimer::timeout, this, &TSDIAppForm::DrawTimerTimer);
    connect(checkConnectionTimer, &QTimer::timeout, this, &TSDIAppForm::CheckConnectionTimerTimer);
    // A checkable item flips its own mark when clicked; these commands decide the mark themselves,
    // so the flip is undone before the command runs.
    const auto onItem = [this](QAction* a, void (TSDIAppForm::*command)()) {
        connect(a, &QAction::triggered, this, [this, a, command](bool checked) {
            a->setChecked(!checked);
            (this->*command)();
        });
    };
    onItem(ui->Volume1, &TSDIAppForm::Volume1Click);
    onItem(ui->Flow1, &TSDIAppForm::Flow1Click);
    onItem(ui->Paw1, &TSDIAppForm::Paw1Click);
    onItem(ui->Pes1, &TSDIAppForm::Pes1Click);
    onItem(ui->Pl1, &TSDIAppForm::Pl1Click);
    onItem(ui->Pga1, &TSDIAppForm::Pga1Click);
    onItem(ui->Pdi1, &TSDIAppForm::Pdi1Click);
    onItem(ui->CO21, &TSDIAppForm::CO21Click);
    onItem(ui->PesPae1, &TSDIAppForm::PesPae1Click);
    onItem(ui->Deltas1, &TSDIAppForm::Deltas1Click);
    onItem(ui->SignalUnits1, &TSDIAppForm::SignalUnits1Click);
    onItem(ui->HMSFormat, &TSDIAppForm::HMSFormatClick);
    // Show-all is not checkable, so it bypasses the undo step.
    connect(ui->All1, &QAction::triggered, this, [this] { All1Click(); });

    // Each tool-bar button's name is paired with its command; the tool bar finds the button by
    // this name.
    static constexpr struct
    {
        const char* button;
        void (TSDIAppForm::*command)();
    } kCommands[] = {
        {"ToolButton8", &TSDIAppForm::ToolButton8Click},   {"ToolButton10", &TSDIAppForm::ToolButton10Click},
        {"ToolButton1", &TSDIAppForm::ToolButton1Click},   {"ToolButton26", &TSDIAppForm::ToolButton26Click},
        {"ToolButton6", &TSDIAppForm::ToolButton6Click},   {"ToolButton7", &TSDIAppForm::ToolButton7Click},
        {"ToolButton9", &TSDIAppForm::ToolButton9Click},   {"ToolButton17", &TSDIAppForm::ToolButton17Click},
        {"ToolButton20", &TSDIAppForm::ToolButton20Click}, {"ToolButton42", &TSDIAppForm::ToolButton42Click},
        {"ToolButton13", &TSDIAppForm::ToolButton13Click}, {"ToolButton14", &TSDIAppForm::ToolButton14Click},
        {"ToolButton21", &TSDIAppForm::ToolButton21Click}, {"ToolButton16", &TSDIAppForm::ToolButton16Click},
        {"ToolButton46", &TSDIAppForm::ToolButton46Click}, {"ToolButton45", &TSDIAppForm::ToolButton45Click},
        {"ToolButton25", &TSDIAppForm::ToolButton25Click}, {"ToolButton3", &TSDIAppForm::ToolButton3Click},
        {"ToolButton4", &TSDIAppForm::ToolButton4Click},   {"ToolButton27", &TSDIAppForm::ToolButton27Click},
        {"ToolButton47", &TSDIAppForm::ToolButton47Click}, {"ToolButton48", &TSDIAppForm::ToolButton48Click},
        {"ToolButton29", &TSDIAppForm::ToolButton29Click}, {"ToolButton34", &TSDIAppForm::ToolButton34Click},
        {"ToolButton24", &TSDIAppForm::ToolButton24Click}, {"ToolButton35", &TSDIAppForm::ToolButton35Click},
        {"ToolButton23", &TSDIAppForm::ToolButton23Click},
    };
    for (const auto& c : kCommands) {
        // The member pointer is copied so that the lambda captures it by value.
        const auto command = c.command;
        toolBar->Connect(c.button, [this, command] { (this->*command)(); });
    }
}

// ---- draw timer ----

void TSDIAppForm::DrawTimerTimer() { behaviour->DrawTimerTimer(); }

void TSDIAppForm::resizeEvent(QResizeEvent* event)
{
    // The base handler runs first, so height() already gives the new size when FormResize lays out
    // the strips.
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TSDIAppForm::FormResize()
{
    // The strips take the new window height, the behaviour adjusts to them, and then both redraws
    // are requested.
    strips->ApplyWindowHeight(height());
    behaviour->StripsResized();
    requests.RequestBoth();
}

// ---- keys and wheel ----

void TSDIAppForm::keyPressEvent(QKeyEvent* event)
{
    // The program's behaviour gets the key first; only a key it does not take goes to the base
    // handler.
    if (!behaviour->KeyPressed(event))
        QMainWindow::keyPressEvent(event);
}

void TSDIAppForm::wheelEvent(QWheelEvent* event)
{
    // Only the vertical wheel step and the Ctrl state reach the strip controls; the base handler
    // still receives the event afterwards.
    StripWheelWindowProc(event->angleDelta().y(), event->modifiers().testFlag(Qt::ControlModifier));
    QMainWindow::wheelEvent(event);
}

// ---- study services ----

void TSDIAppForm::RecordBodyWeight(float kg) { Study()->RecordBodyWeight(kg); }

std::string TSDIAppForm::ParameterUnitText(int id) const
{
    // The unit text depends on the chosen CO2 unit and on the shown study.
    return ParameterCatalogue::ParameterUnitText(id, co2Unit, core->Study());
}

std::string TSDIAppForm::ParameterValueText(int id) const
{
    return ParameterCatalogue::ParameterValueText(core->Study(), id);
}

void TSDIAppForm::WriteSignalFile(const QString& fileName)
{
    SignalTextFile signalFile;
    // The file name is encoded for the file system before it is written. The pressure scale comes
    // from the core, so the file matches the drawn pressures.
    const SignalTextFile::Outcome outcome =
        signalFile.WriteSignalFile(QFile::encodeName(fileName).toStdString(), *Study(), core->PressureScale());
    // A message is shown only when the outcome has one; otherwise nothing is said.
    if (const char* failure = SignalTextFile::FailureMessage(outcome))
        QMessageBox::warning(this, windowTitle(), QString::fromLatin1(failure));
}

// ---- window and view commands ----

void TSDIAppForm::UpdateTimeScaleText()
{
    // Pixels per second, for example "50p/s" at 50.
    SetStatusText(kTimeScalePanel, QStringLiteral("%1p/s").arg(strips->PixelsPerSecond()));
}

void TSDIAppForm::ToolButton6Click()
{
    // One step up the time scale, then the status bar text follows it.
    strips->StepTimeScale(1);
    UpdateTimeScaleText();
}

void TSDIAppForm::ToolButton7Click()
{
    // One step down the time scale, then the status bar text follows it.
    strips->StepTimeScale(-1);
    UpdateTimeScaleText();
}

void TSDIAppForm::SetLineStyle(double penWidth, int fillMode, double windowPenWidth)
{
    // The strips take the pen width and fill mode, and the analysis windows take their own pen
    // width; then every part is redrawn in the new style.
    strips->SetLineStyle(penWidth, fillMode);
    analysisWindows->SetLineWidth(windowPenWidth);
    requests.RequestFullRedraw();
}

void TSDIAppForm::ShowAnalysisWindow(IAnalysisWindow* window)
{
    // The window may have covered the strips, so a full redraw follows.
    window->ShowWindow();
    requests.RequestFullRedraw();
}

// The next eight buttons each show one analysis window through ShowAnalysisWindow.
void TSDIAppForm::ToolButton9Click() { ShowAnalysisWindow(PtpWindow()); }
void TSDIAppForm::ToolButton17Click() { ShowAnalysisWindow(CampbellWindow()); }
void TSDIAppForm::ToolButton20Click() { ShowAnalysisWindow(StressIndexWindow()); }
void TSDIAppForm::ToolButton42Click() { ShowAnalysisWindow(LoopsWindow()); }
void TSDIAppForm::ToolButton3Click() { ShowAnalysisWindow(analysisWindows->Parameters()); }
void TSDIAppForm::ToolButton4Click() { ShowAnalysisWindow(analysisWindows->Trends()); }
void TSDIAppForm::ToolButton27Click() { ShowAnalysisWindow(analysisWindows->Capnography()); }
void TSDIAppForm::ToolButton48Click() { ShowAnalysisWindow(analysisWindows->Occlusion()); }
// The long-pause window draws on its own timers; the strips need no redraw for it.
void TSDIAppForm::ToolButton47Click() { analysisWindows->LongPause()->ShowWindow(); }

void TSDIAppForm::ToolButton29Click()
{
    // Without a CO2 sensor the button does nothing.
    if (Capnograph* sensor = core->CO2Sensor())
        sensor->Zero();
}

void TSDIAppForm::ToolButton24Click()
{
    // The comment form is shown without being modal, brought to the front and given focus.
    commentForm->show();
    commentForm->raise();
    commentForm->activateWindow();
    requests.RequestFullRedraw();
}

// The configuration dialog runs modally, in its own event loop, until it is closed.
void TSDIAppForm::ToolButton35Click() { configForm->exec(); }

void TSDIAppForm::ToolButton23Click()
{
    // The about box is shown without being modal, then the window is redrawn.
    aboutBox->show();
    requests.RequestFullRedraw();
}

// ---- numeric panels ----

void TSDIAppForm::UpdateParameterPanels() { views->UpdateParameterPanels(); }
// The panel's chosen parameter comes from the numeric panels.
int TSDIAppForm::PanelParameterId(int panel) const { return panels->PanelParameterId(panel); }
QMenu* TSDIAppForm::ParameterMenu(int panel) const { return panels->ParameterMenu(panel); }

// ---- screenshots ----

void TSDIAppForm::ToolButton25Click()
{
    // The picture is taken before the redraw request.
    TakeScreenshot();
    requests.RequestFullRedraw();
}

void TSDIAppForm::TakeScreenshot()
{
    // The client area between the tool bar and the status bar, as tall as they leave it.
    const int top = ui->ToolBar1->isVisible() ? ui->ToolBar1->geometry().bottom() + 1 : 0;
    // For example, a tool bar ending at y = 39 and a status bar starting at y = 700 give top 40
    // and a height of 660. A hidden bar moves that edge to the window's own edge, and max keeps
    // the height at zero or more.
    const QStatusBar* status = ui->StatusBar;
    const int bottom = status->isVisible() ? status->geometry().top() : height();
    screenshots->Save({grab(QRect(0, top, width(), std::max(0, bottom - top))).toImage(), ScreenshotSource::MainWindow});
}

ScreenshotContext TSDIAppForm::ScreenshotNameParts() const
{
    ScreenshotContext c;
    // The name parts come from the save dialog's patient, the study's timestamp, the command line
    // and the sample count; a negative sample count is taken as 0.
    c.patientName = saveStudyDialog->GetPatientName();
    c.studyTimestamp = core->Control().GetTimestamp();
    c.commandLine = commandLineArgument.toStdString();
    c.sampleCount = unsigned(std::max(0, core->Pipeline().GetSampleCount()));
    // In the review program, a loaded study's path replaces the command line; the scroll position
    // and the selected breath's number are added, with 0 when no breath is selected.
    if (review) {
        // The review program's command line holds the loaded study.
        if (!review->StudyPath().isEmpty())
            c.commandLine = review->StudyPath().toStdString();
        c.windowStartSeconds = review->ScrollPosition();
        c.shownBreathNumber = review->SelectedBreath() ? review->SelectedBreath()->GetNumber() : 0;
    }
    return c;
}

// ---- connection watchdog ----

void TSDIAppForm::CheckConnectionTimerTimer() { watchdog->CheckConnectionTimerTimer(); }

// ---- review program ----

TReviewBehaviour& TSDIAppForm::ReviewProgram() const { return *review; }

// The review commands' buttons and keys exist in the review program only.
void TSDIAppForm::ToolButton26Click()
{
    // In the acquisition program this button does nothing.
    if (review)
        review->ToolButton26Click();
}
void TSDIAppForm::ToolButton34Click()
{
    // reviewExport exists only together with review, so review is not null here.
    if (reviewExport)
        reviewExport->ToolButton34Click(review->StudyPath(), review->IsStudyLoaded());
}
// These forward through ReviewProgram(), which dereferences review and so requires the review
// program; only ToolButton26Click, ToolButton34Click and ScrollStripsTo test for it first.
void TSDIAppForm::LaunchStudyInNewInstance(const QString& path) { ReviewProgram().LaunchStudyInNewInstance(path); }
void TSDIAppForm::OpenStudy() { ReviewProgram().OpenStudy(); }
void TSDIAppForm::SetReviewLayout() { ReviewProgram().SetReviewLayout(); }
void TSDIAppForm::OpenCommandLineStudy() { ReviewProgram().OpenCommandLineStudy(); }
void TSDIAppForm::ScrollStripsTo(int position)
{
    // In the acquisition program scrolling does nothing.
    if (review)
        review->ScrollStripsTo(position);
}
void TSDIAppForm::ReviewSrcollBarChange() { ReviewProgram().ReviewSrcollBarChange(); }
void TSDIAppForm::ShowSelectedBreath() { ReviewProgram().ShowSelectedBreath(); }
void TSDIAppForm::ShowBreathInLoops(const TBreath& breath) { ReviewProgram().ShowBreathInLoops(breath); }
void TSDIAppForm::ShowBreathParameters(const TBreath& breath) { ReviewProgram().ShowBreathParameters(breath); }
void TSDIAppForm::MarkAllBreaths() { ReviewProgram().MarkAllBreaths(); }
void TSDIAppForm::UnmarkAllBreaths() { ReviewProgram().UnmarkAllBreaths(); }
bool TSDIAppForm::AllBreathsMarked() const { return ReviewProgram().AllBreathsMarked(); }

// ---- lookups ----

TFormPtp* TSDIAppForm::PtpWindow() const { return analysisWindows->Ptp(); }
TFormCampbell* TSDIAppForm::CampbellWindow() const { return analysisWindows->Campbell(); }
TFormStressIndex* TSDIAppForm::StressIndexWindow() const { return analysisWindows->StressIndex(); }
TFormLoops* TSDIAppForm::LoopsWindow() const { return analysisWindows->Loops(); }
// The button is looked up by its name in the tool bar.
QAction* TSDIAppForm::ToolButton(const char* name) const { return toolBar->Button(name); }
QString TSDIAppForm::StatusText(int panel) const { return statusBar->Text(panel); }
void TSDIAppForm::SetStatusText(int panel, const QString& text)
{
    // Any text set on the notice panel, other than the monitor's firmware notice itself, tells the
    // parser that the notice has been replaced.
    statusBar->SetText(panel, text);
    // The monitor's firmware notice comes back with its next frame.
    if (panel == kNoticePanel && text != QLatin1String(MonitorParser::kFirmwareNotice))
        core->Parser().NoticeReplaced();
}
