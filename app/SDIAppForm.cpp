// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "acquisition/TVantrel.h"
#include "model/ParameterCatalogue.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "platform/TThread.h"
#include "review/StudyFileReader.h"
#include "review/StudyLoader.h"

#include "app/SDIAppForm.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

#include "analysis/qt/TFormCampbell.h"
#include "analysis/qt/TFormLoops.h"
#include "analysis/qt/TFormPtp.h"
#include "analysis/qt/TFormStressIndex.h"
#include "app/BuildSwitch.h"
#include "gui/ColorRef.h"
#include "app/TFormSaveStudy.h"
#include "app/TLinePlot.h"
#include "app/TStripImage.h"
#include "ui_SDIAppForm.h"

std::atomic<unsigned> TSDIAppForm::displayTickCount{0};

namespace {

constexpr int kStatusWidths[TSDIAppForm::kStatusPanels] = {200, 200, 75, 90, 190, 155, 50};
constexpr const char* kStatusDesignTexts[TSDIAppForm::kStatusPanels] = {"", "Time: ", "pix/sec ", "", "", "", ""};

// Strip controls: reset values (offset; -1 keeps it) and the hidden-by-toolbar order.
struct StripReset
{
    bool resetScale;  // ResetScale instead of the two values
    int offset;
    bool keepOffset;
    int gainIndex;
};
constexpr StripReset kResets[kStripCount] = {
    {false, 0, false, 11},   // Flow
    {false, -8, false, 7},   // Volume
    {false, 9, false, 21},   // Paw
    {true, 0, false, 16},    // Pes
    {true, 0, false, 16},    // Ptransp
    {true, 0, false, 16},    // Pga
    {true, 0, false, 16},    // Pdi
    {false, 0, true, 9},     // CO2
};
// Order of the toolbar's autoscale and reset over the strips.
constexpr StripIndex kToolbarOrder[kStripCount] = {kVolume, kFlow, kPaw, kPes, kPtransp, kPga, kPdi, kCO2};

}  // namespace

TSDIAppForm::TSDIAppForm(const QStringList& arguments, std::unique_ptr<D2xxDriver> d2xx, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TSDIAppForm>()),
      settings(MainSettings::PrepareSettingsFile(kReviewProgram))
{
    ui->setupUi(this);
    // The drawing thread of the whole program: best effort, silently kept when not allowed.
    TThread::SetCurrentThreadPriority(TThreadPriority::tpTimeCritical);
    setWindowTitle(kReviewProgram ? QStringLiteral("Vantorecap") : QStringLiteral("Vantoria"));

    BuildStripRows();
    BuildStatusBar();
    BuildSignalsMenu();
    BuildParameterMenus();

    if (!kReviewProgram)
        qApp->installEventFilter(this);
    // Start waits for a device, Stop and Pause for a recording.
    for (const char* name : {"ToolButton8", "ToolButton10", "ToolButton1"})
        ToolButton(name)->setEnabled(false);
    capnographRunning = false;
    hover.fill(false);

    config.Load(settings);
    co2Unit = config.co2Unit;
    viewOptions.units = viewOptions.baydurQuotient = viewOptions.deltas = true;
    viewOptions.co2Unit = co2Unit;

    // The study, the processing, the parser and pipeline, and in the acquisition program the study
    // writer, the monitor link and its (suspended) threads.
    // The analysis windows come first: the per-sample processing hands their engines each breath.
    // Their per-minute factor is asked on the processing thread.
    const auto perMinuteFactor = [this] {
        return kReviewProgram ? shownBreathRate.load(std::memory_order_acquire) : double(core->LastMessageValue(5));
    };
    ptpWindow = new TFormPtp(this, perMinuteFactor, [this](int16_t ccw) { SyncCampbellChestWallCompliance(ccw); });
    campbellWindow = new TFormCampbell(this, perMinuteFactor, [this](int16_t ccw) { SyncPtpChestWallCompliance(ccw); });
    stressIndexWindow = new TFormStressIndex(this, settings);
    loopsWindow = new TFormLoops(this, settings.FileName());
    analysisHooks.ptpRefreshIfPending = [this] { ptpWindow->RefreshIfPending(); };
    analysisHooks.campbellRefreshIfPending = [this] { campbellWindow->RefreshIfPending(); };
    analysisHooks.stressIndexRefreshIfPending = [this] { stressIndexWindow->RefreshIfPending(); };
    analysisHooks.loopsRedrawAll = [this] { loopsWindow->RedrawAll(); };

    core = std::make_unique<AppCore>(kReviewProgram,
                                     AppCore::Views{*this, *this, *this, kReviewProgram ? nullptr : this,
                                                    kReviewProgram ? this : nullptr, &ptpWindow->Analysis(),
                                                    &campbellWindow->Analysis(), &stressIndexWindow->Analysis()},
                                     std::move(d2xx));
    saveStudyDialog = new TFormSaveStudy(this, settings.FileName(), [this](float kg) { RecordBodyWeight(kg); });

    drawTimer = new QTimer(this);
    drawTimer->setObjectName(QStringLiteral("DrawTimer"));
    drawTimer->setInterval(kReviewProgram ? 40 : 10);
    checkConnectionTimer = new QTimer(this);
    checkConnectionTimer->setObjectName(QStringLiteral("CheckConnectionTimer"));
    checkConnectionTimer->setInterval(1000);
    if (kReviewProgram)
        TBreath::SetCO2Scale(MainSettings::StripFor(kCO2, co2Unit).countsPerUnit);

    CreateStrips();
    ApplyReviewLayout();
    UpdateTimeScaleText();

    loopsRefreshDivisor = 8;
    ToolButton("ToolButton27")->setVisible(true);
    plots[kPdi]->SetTimeAxisStrip(false);
    ui->EIT1->setVisible(false);
    for (int n : {11, 0, 1, 2})
        ToggleStripRow(n);
    ClearStripPictures(true);

    for (int k = 0; k < MainSettings::kPanelCount; ++k)
        panelIds[size_t(k)] = config.parameterIds[size_t(k)];
    if (arguments.size() >= 2)
        commandLineArgument = arguments.at(1);

    for (int n = 3; n <= 10; ++n)
        if (!config.signalShown[size_t(n)])
            ToggleStripRow(n);
    if (!config.baydurQuotient)
        PesPae1Click();
    if (!config.deltas)
        Deltas1Click();
    if (!config.units)
        SignalUnits1Click();
    core->Control().SetAutoStart(config.autoStart);

    UpdateParameterPanels();
    ConnectCommands();
    core->ResumeDiscovery();
    LoadTimeFormatSetting();

    RequestFullRedraw();
    RequestAxesRedraw();
    drawTimer->start();
    checkConnectionTimer->start();
}

TSDIAppForm::~TSDIAppForm()
{
    Shutdown();
}

void TSDIAppForm::Shutdown()
{
    if (shutDown)
        return;
    shutDown = true;
    drawTimer->stop();
    checkConnectionTimer->stop();
    core->Shutdown();
    // Ask all first so that they wind down together, then wait for each.
    for (TThread* w : workers) {
        w->Terminate();
        w->Resume();
    }
    for (TThread* w : workers)
        w->WaitFor();
}

void TSDIAppForm::AddWorker(TThread* worker)
{
    if (worker)
        workers.push_back(worker);
}

void TSDIAppForm::closeEvent(QCloseEvent* event)
{
    Shutdown();
    QMainWindow::closeEvent(event);
}

// ---- construction ----

void TSDIAppForm::BuildStripRows()
{
    TStripImage* images[kStripNumbers] = {ui->Image0, ui->Image1, ui->Image2, ui->ImageVol, ui->ImageFlow,
                                          ui->ImagePaw, ui->ImagePes, ui->ImagePtr, ui->ImagePga,
                                          ui->ImagePdi, ui->ImageCO2, ui->ImageEIT};
    QWidget* panels[kStripNumbers] = {ui->Panel0, ui->Panel1, ui->Panel2, ui->VolPanel, ui->FlowPanel,
                                      ui->PawPanel, ui->PesPanel, ui->PtrPanel, ui->PgaPanel, ui->PdiPanel,
                                      ui->CO2Panel, ui->EITPanel};
    QSpinBox* upDowns[kStripNumbers] = {ui->UpDown0, ui->UpDown1, ui->UpDown2, ui->UpDownVol, ui->UpDownFlow,
                                        ui->UpDownPaw, ui->UpDownPes, ui->UpDownPtr, ui->UpDownPga,
                                        ui->UpDownPdi, ui->UpDownCO2, ui->UpDownEIT};
    QAction* items[kStripNumbers] = {ui->Signal0Item, ui->Signal1Item, ui->Signal2Item, ui->Volume1, ui->Flow1,
                                     ui->Paw1, ui->Pes1, ui->Pl1, ui->Pga1, ui->Pdi1, ui->CO21, ui->EIT1};
    for (int n = 0; n < kStripNumbers; ++n) {
        rows[size_t(n)] = {images[n], panels[n], upDowns[n], items[n], -1};
        ui->SignalsGridLayout->setRowStretch(n, 1);
    }
    for (int i = 0; i < kStripCount; ++i)
        rows[size_t(MainSettings::StripFor(StripIndex(i), 0).number)].strip = i;
}

void TSDIAppForm::BuildStatusBar()
{
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* label = new QLabel(QString::fromLatin1(kStatusDesignTexts[i]), ui->StatusBar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        if (i < kStatusPanels - 1)
            label->setFixedWidth(kStatusWidths[i]);
        else
            label->setMinimumWidth(kStatusWidths[i]);
        ui->StatusBar->addWidget(label, i == kStatusPanels - 1 ? 1 : 0);
        statusPanels[size_t(i)] = label;
    }
}

void TSDIAppForm::BuildSignalsMenu()
{
    signalsMenu = new QMenu(this);
    signalsMenu->setObjectName(QStringLiteral("PopupMenuSignals"));
    signalsMenu->addAction(ui->All1);
    for (QAction* a : {ui->Volume1, ui->Flow1, ui->Paw1, ui->Pes1, ui->Pl1, ui->Pga1, ui->Pdi1, ui->CO21, ui->EIT1})
        signalsMenu->addAction(a);
    signalsMenu->addSeparator();
    for (QAction* a : {ui->HMSFormat, ui->PesPae1, ui->Deltas1, ui->SignalUnits1})
        signalsMenu->addAction(a);
    // The rows without a strip keep items of their own, never shown.
    for (QAction* a : {ui->Signal0Item, ui->Signal1Item, ui->Signal2Item}) {
        signalsMenu->addAction(a);
        a->setVisible(false);
    }
    ui->SignalsGridPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->SignalsGridPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { signalsMenu->popup(ui->SignalsGridPanel->mapToGlobal(p)); });
}

void TSDIAppForm::BuildParameterMenus()
{
    static constexpr struct
    {
        const char* caption;
        int id;
    } kItems[] = {{"RR", 5},        {"RSBI", 6},         {"Pplat", 117},    {"VT", 8},       {"Ti", 9},
                  {"Te", 10},       {"I:E", 11},         {"MV", 12},        {"NIP", 13},     {"PEEP", 14},
                  {"PEF", 15},      {"PIF", 16},         {"PIP", 17},       {"VTi", 18},     {"VTe", 19},
                  {"Ti/Ttot", 20},  {"Cdyn", 21},        {"MAP", 22},       {"RAW", 122},    {"Cstat", 120},
                  {"PEP", 25},      {"PIMAX", 27},       {"PEMAX", 28},     {"P01", 29},     {"SP02", 30},
                  {"PES swing", 102}, {"AutoPEEP", 103}, {"EtCO2", 109},    {"PLee", 101},   {"Driving Paw", 118},
                  {"VT/Kg", 115},   {"DrivingPL", 119},  {"PLei", 121}};
    QWidget* panels[MainSettings::kPanelCount] = {ui->GridPanel4, ui->GridPanel5, ui->GridPanel6, ui->GridPanel7};
    const char* names[MainSettings::kPanelCount] = {"PopupMenuParam", "PopupMenuParam2", "PopupMenuParam3",
                                                    "PopupMenuParam4"};
    void (TSDIAppForm::*handlers[MainSettings::kPanelCount])(QAction*) = {
        &TSDIAppForm::RR2Click, &TSDIAppForm::MenuItem1Click, &TSDIAppForm::MenuItem29Click,
        &TSDIAppForm::MenuItem57Click};
    for (int k = 0; k < MainSettings::kPanelCount; ++k) {
        QMenu* menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(names[k]));
        for (const auto& item : kItems) {
            // The first panel's menu spells this one item without the blank.
            const bool joined = k == 0 && item.id == 118;
            QAction* a = menu->addAction(joined ? QStringLiteral("DrivingPaw") : QString::fromLatin1(item.caption));
            a->setData(item.id);
        }
        const auto handler = handlers[k];
        connect(menu, &QMenu::triggered, this, [this, handler](QAction* a) { (this->*handler)(a); });
        QWidget* panel = panels[k];
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(panel, &QWidget::customContextMenuRequested, this,
                [menu, panel](const QPoint& p) { menu->popup(panel->mapToGlobal(p)); });
        parameterMenus[size_t(k)] = menu;
    }
}

void TSDIAppForm::ChooseParameter(int panel, QAction* item)
{
    panelIds[size_t(panel)] = item->data().toInt();
    settings.WriteInteger("Parameters", "parameter" + std::to_string(panel) + "idx", panelIds[size_t(panel)]);
    UpdateParameterPanels();
}

void TSDIAppForm::CreateStrips()
{
    StudyData* study = Study();
    StudySignals* shown = study->GetShownSignals();
    TDataBuffer* sources[kStripCount] = {shown->GetFlowBuffer(), shown->GetVolumeBuffer(), shown->GetPawBuffer(),
                                         shown->GetPesBuffer(), shown->GetPtranspBuffer(), shown->GetPgaBuffer(),
                                         shown->GetPdiBuffer(), shown->GetCO2Buffer()};
    for (int i = 0; i < kStripCount; ++i) {
        const StripDefinition d = MainSettings::StripFor(StripIndex(i), co2Unit);
        TStripImage* image = rows[size_t(d.number)].image;
        plots[size_t(i)] = std::make_unique<TLinePlot>(
            image, study, StripIndex(i), QString::fromStdString(config.titles[size_t(i)]), config.colours[size_t(i)],
            d.tickSpacing, d.tickStep, d.countsPerUnit, 40, d.zeroFraction, d.timeAxisStrip ? 1 : 0,
            d.fillToZeroLine ? 1 : 0, config.markSize, config.markSizeBig, config.colorAxis, config.fontSizeCursor,
            config.colorCursor, config.colorCursorPlace, study, sources[i]);
        TLinePlot& plot = *plots[size_t(i)];
        plot.SetViewOptions(&viewOptions);
        plot.SetTimeScale(timeScaleIndex);
        plot.SetGainIndex(d.number == 8 || d.number == 9 ? rows[size_t(d.number)].upDown->value() : d.gainIndex);
    }
    timeAxisStrip = kCO2;
}

void TSDIAppForm::ApplyReviewLayout()
{
    const auto hide = [this](const char* name) { ToolButton(name)->setVisible(false); };
    // The separators have no names of their own: they are the actions right before these buttons.
    const auto separatorBefore = [this](const char* name) -> QAction* {
        const QList<QAction*> actions = ui->ToolBar1->actions();
        const qsizetype i = actions.indexOf(ToolButton(name));
        return i > 0 && actions[i - 1]->isSeparator() ? actions[i - 1] : nullptr;
    };
    QAction* separator22 = separatorBefore("ToolButton3");
    QAction* separator28 = separatorBefore("ToolButton29");
    QAction* separator18 = separatorBefore("ToolButton34");
    // The breath list appears with the review layout of a loaded study.
    ui->ReviewParameters->setVisible(false);
    if (!kReviewProgram) {
        hide("ToolButton26");
        hide("ToolButton34");
        if (separator18)
            separator18->setVisible(false);
        ui->ReviewSrcollBar->setVisible(false);
        return;
    }
    for (const char* name : {"ToolButton3", "ToolButton24", "ToolButton29"})
        hide(name);
    for (QAction* s : {separator22, separator28})
        if (s)
            s->setVisible(false);
    ToolButton("ToolButton26")->setVisible(true);
    ui->ParamsGridPanel->setVisible(false);
    ui->ReviewSrcollBar->setVisible(true);
    ToolButton("ToolButton27")->setVisible(true);
    for (const char* name : {"ToolButton8", "ToolButton10", "ToolButton1", "ToolButton24"})
        hide(name);
}

void TSDIAppForm::ConnectCommands()
{
    connect(drawTimer, &QTimer::timeout, this, &TSDIAppForm::DrawTimerTimer);
    connect(checkConnectionTimer, &QTimer::timeout, this, &TSDIAppForm::CheckConnectionTimerTimer);
    const auto on = [this](QAction* a, void (TSDIAppForm::*slot)()) {
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    };
    // A checkable item flips its own mark when clicked; these commands decide the mark themselves,
    // so the flip is undone before the command runs.
    const auto onItem = [this](QAction* a, void (TSDIAppForm::*slot)()) {
        connect(a, &QAction::triggered, this, [this, a, slot](bool checked) {
            a->setChecked(!checked);
            (this->*slot)();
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
    on(ui->All1, &TSDIAppForm::All1Click);
    on(ui->ToolButton6, &TSDIAppForm::ToolButton6Click);
    on(ui->ToolButton7, &TSDIAppForm::ToolButton7Click);
    on(ui->ToolButton9, &TSDIAppForm::ToolButton9Click);
    on(ui->ToolButton17, &TSDIAppForm::ToolButton17Click);
    on(ui->ToolButton20, &TSDIAppForm::ToolButton20Click);
    on(ui->ToolButton42, &TSDIAppForm::ToolButton42Click);
    on(ui->ToolButton13, &TSDIAppForm::ToolButton13Click);
    on(ui->ToolButton14, &TSDIAppForm::ToolButton14Click);
    on(ui->ToolButton21, &TSDIAppForm::ToolButton21Click);
    on(ui->ToolButton16, &TSDIAppForm::ToolButton16Click);
    on(ui->ToolButton46, &TSDIAppForm::ToolButton46Click);
    on(ui->ToolButton45, &TSDIAppForm::ToolButton45Click);
    on(ui->ToolButton26, &TSDIAppForm::ToolButton26Click);
    on(ui->ToolButton8, &TSDIAppForm::ToolButton8Click);
    on(ui->ToolButton10, &TSDIAppForm::ToolButton10Click);
    on(ui->ToolButton1, &TSDIAppForm::ToolButton1Click);
    connect(ui->ReviewSrcollBar, &QScrollBar::valueChanged, this, [this] { ReviewSrcollBarChange(); });

    QToolButton* buttons[kStripCount][6] = {
        {ui->BitBtn13, ui->BitBtn14, ui->BitBtn15, ui->BitBtn16, ui->BitBtn51, ui->BitBtn52},
        {ui->BitBtn9, ui->BitBtn10, ui->BitBtn11, ui->BitBtn12, ui->BitBtn45, ui->BitBtn46},
        {ui->BitBtn17, ui->BitBtn18, ui->BitBtn19, ui->BitBtn20, ui->BitBtn53, ui->BitBtn54},
        {ui->BitBtn21, ui->BitBtn22, ui->BitBtn23, ui->BitBtn24, ui->BitBtn55, ui->BitBtn56},
        {ui->BitBtn25, ui->BitBtn26, ui->BitBtn27, ui->BitBtn28, ui->BitBtn57, ui->BitBtn58},
        {ui->BitBtn29, ui->BitBtn30, ui->BitBtn31, ui->BitBtn32, ui->BitBtn59, ui->BitBtn60},
        {ui->BitBtn33, ui->BitBtn34, ui->BitBtn35, ui->BitBtn36, ui->BitBtn61, ui->BitBtn62},
        {ui->BitBtn37, ui->BitBtn38, ui->BitBtn39, ui->BitBtn40, ui->BitBtn63, ui->BitBtn64},
    };
    void (TSDIAppForm::*handlers[6])(StripIndex) = {&TSDIAppForm::StripUpClick, &TSDIAppForm::StripPlusClick,
                                                    &TSDIAppForm::StripDownClick, &TSDIAppForm::StripMinusClick,
                                                    &TSDIAppForm::StripAutoscaleClick, &TSDIAppForm::StripResetClick};
    for (int i = 0; i < kStripCount; ++i)
        for (int b = 0; b < 6; ++b) {
            const auto handler = handlers[b];
            connect(buttons[i][b], &QToolButton::clicked, this, [this, i, handler] { (this->*handler)(StripIndex(i)); });
        }

    for (int n = 0; n < kStripNumbers; ++n) {
        TStripImage* image = rows[size_t(n)].image;
        connect(image, &TStripImage::MouseMoved, this, &TSDIAppForm::ImageMouseMove);
        connect(image, &TStripImage::MousePressed, this,
                [this](int x, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
                    if (button == Qt::LeftButton)
                        ImageMouseDown(x, mods);
                });
        connect(image, &TStripImage::MouseReleased, this,
                [this, n](int, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
                    if (button != Qt::LeftButton)
                        return;
                    ImageMouseUp();
                    if (kReviewProgram) {
                        const bool ctrl = mods.testFlag(Qt::ControlModifier);
                        n == 6 ? ImageClickPes(ctrl) : ImageClick(ctrl);
                    }
                });
        connect(image, &TStripImage::Entered, this, [this, n] { hover[size_t(n)] = true; });
        connect(image, &TStripImage::Left, this, [this, n] { hover[size_t(n)] = false; });
        // A new picture size needs the whole strip and its axis again.
        connect(image, &TStripImage::Resized, this, [this] {
            RequestFullRedraw();
            RequestAxesRedraw();
        });
    }
}

// ---- lookups ----

QAction* TSDIAppForm::ToolButton(const char* name) const
{
    return findChild<QAction*>(QString::fromLatin1(name));
}

TLinePlot* TSDIAppForm::StripByNumber(int number) const
{
    if (number < 0 || number >= kStripNumbers || rows[size_t(number)].strip < 0)
        return nullptr;
    return plots[size_t(rows[size_t(number)].strip)].get();
}

QString TSDIAppForm::StatusText(int panel) const
{
    return panel >= 0 && panel < kStatusPanels ? statusPanels[size_t(panel)]->text() : QString();
}

void TSDIAppForm::SetStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < kStatusPanels)
        statusPanels[size_t(panel)]->setText(text);
}

bool TSDIAppForm::IsHmsTimeFormat() const { return ui->HMSFormat->isChecked(); }

void TSDIAppForm::ForEachPlot(const std::function<void(TLinePlot&)>& f) const
{
    for (const auto& p : plots)
        f(*p);
}

// ---- draw timer ----

void TSDIAppForm::DrawTimerTimer()
{
    if (kReviewProgram) {
        ReviewTick();
        return;
    }
    if (IsRecording()) {
        AdvancePlots();
        if (!(core->Link() && core->Link()->LinkLost()))
            SetStatusText(1, QString::fromStdString(core->Pipeline().GetElapsedTimeText()));
    }
    DrawingSteps();
}

void TSDIAppForm::DrawingSteps()
{
    if (!IsDrawingSuspended()) {
        if (axesRedrawRequest.exchange(0, std::memory_order_acq_rel))
            RedrawAxes();
        if (fullRedrawRequest.exchange(0, std::memory_order_acq_rel)) {
            RedrawAll();
        } else {
            const unsigned c = drawTickCounter++;
            if ((c & 0xFF) == 0)
                RedrawAll();
            else
                DrawIncrement();
        }
    } else if (Study()->IsShowingLiveSignals()) {
        ShowLoadingAnimation();
    }
}

void TSDIAppForm::AdvancePlots()
{
    if (IsPaused())
        return;
    ForEachPlot([](TLinePlot& p) { p.UpdateSampleCount(); });
    displayTickCount.fetch_add(1, std::memory_order_relaxed);
}

void TSDIAppForm::RedrawAll()
{
    fullRedrawRequest.store(0, std::memory_order_release);
    ForEachPlot([](TLinePlot& p) { p.Redraw(); });
    Call(analysisHooks.ptpRefreshIfPending);
    Call(analysisHooks.campbellRefreshIfPending);
    Call(analysisHooks.capnographyDraw);
    Call(analysisHooks.stressIndexRefreshIfPending);
    Call(analysisHooks.trendsRefreshIfPending);
    Call(analysisHooks.loopsRedrawAll);
}

void TSDIAppForm::DrawIncrement()
{
    ForEachPlot([](TLinePlot& p) { p.UpdatePlot(); });
    Call(analysisHooks.ptpRefreshIfPending);
    Call(analysisHooks.campbellRefreshIfPending);
    Call(analysisHooks.stressIndexRefreshIfPending);
    Call(analysisHooks.trendsRefreshIfPending);
    Call(analysisHooks.capnographyRefreshIfPending);
    if (loopsTickCounter % unsigned(2 * std::max(1, loopsRefreshDivisor)) == 0)
        Call(analysisHooks.loopsRedrawAll);
    ++loopsTickCounter;
}

void TSDIAppForm::RedrawAxes()
{
    ForEachPlot([](TLinePlot& p) { p.DrawYAxis(); });
}

void TSDIAppForm::ClearStripPictures(bool allRows)
{
    for (int n = 0; n < kStripNumbers; ++n)
        if (allRows || n >= 3)
            rows[size_t(n)].image->ClearPicture();
    for (const StripRow& r : rows)
        r.image->update();
}

void TSDIAppForm::ShowLoadingAnimation()
{
    ClearStripPictures(false);
    ForEachPlot([](TLinePlot& p) { p.DrawLoadingBand(); });
}

void TSDIAppForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TSDIAppForm::FormResize()
{
    ClearStripPictures(false);
    const int h = height();
    int a;
    int b;
    int m;
    if (h < 551) {
        a = h / 40;
        b = h / 51;
        m = 42;
    } else {
        a = std::min(h / 46, 17);
        b = std::min(h / 54, 14);
        m = a + 42;
    }
    ForEachPlot([&](TLinePlot& p) {
        p.SetTitleFontHeight(a);
        p.SetNumberFontHeight(b);
        p.SetLeftMargin(m);
    });
    if (kReviewProgram)
        ScrollStripsTo(ui->ReviewSrcollBar->value());
    RequestFullRedraw();
    RequestAxesRedraw();
}

// ---- strips and view options ----

void TSDIAppForm::ToggleSignalStrip(QAction* item, TLinePlot* strip, QWidget* panel, QWidget* upDown, int number)
{
    int row = -1;
    for (int n = 0; n < kStripNumbers; ++n)
        if (rows[size_t(n)].item == item)
            row = n;
    QGridLayout* grid = ui->SignalsGridLayout;
    if (!item->isChecked()) {
        uint32_t sweepStart = 0;
        for (StripIndex s : {kPes, kVolume, kFlow, kPaw, kPtransp, kPga, kPdi, kCO2})
            if (plots[s]->IsVisible()) {
                sweepStart = plots[s]->GetSweepStart();
                break;
            }
        item->setChecked(true);
        grid->setRowStretch(number, 100 / std::max(1, visibleStripCount));
        if (row >= 0)
            rows[size_t(row)].image->setVisible(true);
        panel->setVisible(true);
        upDown->setVisible(true);
        ++visibleStripCount;
        if (strip) {
            strip->SetVisible(true);
            strip->SetSweepStart(sweepStart);
        }
    } else if (visibleStripCount > 1) {
        item->setChecked(false);
        --visibleStripCount;
        upDown->setVisible(false);
        panel->setVisible(false);
        grid->setRowStretch(number, 0);
        if (strip)
            strip->SetVisible(false);
        else if (row >= 0)
            rows[size_t(row)].image->setVisible(false);
    }
    settings.WriteBool("View", "Signal" + std::to_string(number), item->isChecked());

    ForEachPlot([](TLinePlot& p) { p.SetTimeAxisStrip(false); });
    timeAxisStrip = kVolume;
    for (StripIndex s : {kCO2, kPdi, kPga, kPtransp, kPes, kPaw, kFlow})
        if (plots[s]->IsVisible()) {
            timeAxisStrip = s;
            break;
        }
    plots[size_t(timeAxisStrip)]->SetTimeAxisStrip(true);

    ClearStripPictures(true);
    RequestAxesRedraw();
    RequestFullRedraw();
}

void TSDIAppForm::ToggleStripRow(int number)
{
    const StripRow& r = rows[size_t(number)];
    ToggleSignalStrip(r.item, StripByNumber(number), r.panel, r.upDown, number);
}

void TSDIAppForm::Volume1Click() { ToggleStripRow(3); }
void TSDIAppForm::Flow1Click() { ToggleStripRow(4); }
void TSDIAppForm::Paw1Click() { ToggleStripRow(5); }
void TSDIAppForm::Pes1Click() { ToggleStripRow(6); }
void TSDIAppForm::Pl1Click() { ToggleStripRow(7); }
void TSDIAppForm::Pga1Click() { ToggleStripRow(8); }
void TSDIAppForm::Pdi1Click() { ToggleStripRow(9); }
void TSDIAppForm::CO21Click() { ToggleStripRow(10); }

void TSDIAppForm::All1Click()
{
    for (int n = 3; n <= 10; ++n)
        if (!rows[size_t(n)].item->isChecked())
            ToggleStripRow(n);
    RequestFullRedraw();
}

void TSDIAppForm::PesPae1Click()
{
    viewOptions.baydurQuotient = !viewOptions.baydurQuotient;
    ui->PesPae1->setChecked(viewOptions.baydurQuotient);
    RequestFullRedraw();
    settings.WriteBool("View", "baydurQuotient", viewOptions.baydurQuotient);
}

void TSDIAppForm::Deltas1Click()
{
    viewOptions.deltas = !viewOptions.deltas;
    ui->Deltas1->setChecked(viewOptions.deltas);
    RequestFullRedraw();
    settings.WriteBool("View", "deltas", viewOptions.deltas);
}

void TSDIAppForm::SignalUnits1Click()
{
    viewOptions.units = !viewOptions.units;
    ui->SignalUnits1->setChecked(viewOptions.units);
    RequestFullRedraw();
    settings.WriteBool("View", "units", viewOptions.units);
}

void TSDIAppForm::HMSFormatClick()
{
    const bool on = !IsHmsTimeFormat();
    ui->HMSFormat->setChecked(on);
    ForEachPlot([on](TLinePlot& p) { p.SetTimeFormatHms(on); });
    settings.WriteBool("View", "hmsTimeFormat", on);
    RequestFullRedraw();
}

void TSDIAppForm::LoadTimeFormatSetting()
{
    const bool on = settings.ReadBool("View", "hmsTimeFormat", false);
    ui->HMSFormat->setChecked(on);
    ForEachPlot([on](TLinePlot& p) { p.SetTimeFormatHms(on); });
    RequestFullRedraw();
}

void TSDIAppForm::UpdateTimeScaleText()
{
    SetStatusText(2, QStringLiteral("%1p/s").arg(256 >> timeScaleIndex));
}

void TSDIAppForm::ToolButton6Click()
{
    timeScaleIndex = std::min(timeScaleIndex + 1, 7);
    ForEachPlot([this](TLinePlot& p) { p.SetTimeScale(timeScaleIndex); });
    UpdateTimeScaleText();
    RequestFullRedraw();
}

void TSDIAppForm::ToolButton7Click()
{
    timeScaleIndex = std::max(timeScaleIndex - 1, 0);
    ForEachPlot([this](TLinePlot& p) { p.SetTimeScale(timeScaleIndex); });
    UpdateTimeScaleText();
    RequestFullRedraw();
}

void TSDIAppForm::SetLineStyle(double penWidth, int fillMode, double windowPenWidth)
{
    loopsRefreshDivisor = 8;
    ForEachPlot([&](TLinePlot& p) {
        p.SetPenWidth(penWidth);
        p.SetFillMode(fillMode);
    });
    ptpWindow->SetPenWidth(windowPenWidth);
    ptpWindow->Redraw();
    campbellWindow->SetPenWidth(windowPenWidth);
    campbellWindow->Redraw();
    stressIndexWindow->SetPenWidth(windowPenWidth);
    stressIndexWindow->Draw();
    loopsWindow->SetPenWidth(2);
    RequestFullRedraw();
}

void TSDIAppForm::ToolButton13Click() { SetLineStyle(1.0, 0, 1.0); }
void TSDIAppForm::ToolButton14Click() { SetLineStyle(2.0, 0, 2.0); }
void TSDIAppForm::ToolButton21Click() { SetLineStyle(1.0, 1, 2.0); }

void TSDIAppForm::ToolButton9Click()
{
    ptpWindow->show();
    RequestFullRedraw();
}

void TSDIAppForm::ToolButton17Click()
{
    campbellWindow->show();
    RequestFullRedraw();
}

void TSDIAppForm::ToolButton20Click()
{
    stressIndexWindow->show();
    RequestFullRedraw();
}

void TSDIAppForm::ToolButton42Click()
{
    loopsWindow->ShowWindow();
    RequestFullRedraw();
}

void TSDIAppForm::SyncPtpChestWallCompliance(int16_t value) { ptpWindow->SetChestWallCompliance(value); }
void TSDIAppForm::SyncCampbellChestWallCompliance(int16_t value) { campbellWindow->SetChestWallCompliance(value); }

void TSDIAppForm::ToolButton16Click()
{
    ForEachPlot([](TLinePlot& p) { p.ClearCursors(); });
    RequestFullRedraw();
}

void TSDIAppForm::wheelEvent(QWheelEvent* event)
{
    StripWheelWindowProc(event->angleDelta().y(), event->modifiers().testFlag(Qt::ControlModifier));
    QMainWindow::wheelEvent(event);
}

void TSDIAppForm::StripWheelWindowProc(int wheelDelta, bool ctrlHeld)
{
    if (IsDrawingSuspended())
        return;
    const int steps = wheelDelta / 120;
    for (int n = 0; n < kStripNumbers; ++n) {
        const int strip = rows[size_t(n)].strip;
        if (!hover[size_t(n)] || strip < 0)
            continue;
        for (int k = 0; k < std::abs(steps); ++k) {
            if (steps > 0)
                ctrlHeld ? StripPlusClick(StripIndex(strip)) : StripUpClick(StripIndex(strip));
            else
                ctrlHeld ? StripMinusClick(StripIndex(strip)) : StripDownClick(StripIndex(strip));
        }
    }
}

// ---- strip controls ----

void TSDIAppForm::StripUpClick(StripIndex s)
{
    plots[s]->SetOffset(plots[s]->GetOffset() - 1);
    plots[s]->Redraw();
}

void TSDIAppForm::StripDownClick(StripIndex s)
{
    plots[s]->SetOffset(plots[s]->GetOffset() + 1);
    plots[s]->Redraw();
}

void TSDIAppForm::StripPlusClick(StripIndex s)
{
    plots[s]->SetGainIndex(plots[s]->GetGainIndex() - 1);
    plots[s]->Redraw();
    plots[s]->DrawYAxis();
}

void TSDIAppForm::StripMinusClick(StripIndex s)
{
    plots[s]->SetGainIndex(plots[s]->GetGainIndex() + 1);
    plots[s]->Redraw();
    plots[s]->DrawYAxis();
}

void TSDIAppForm::StripAutoscaleClick(StripIndex s)
{
    plots[s]->AutoScale();
    plots[s]->Redraw();
    plots[s]->DrawYAxis();
}

void TSDIAppForm::StripResetClick(StripIndex s)
{
    TLinePlot& p = *plots[s];
    const StripReset& r = kResets[s];
    if (r.resetScale) {
        p.ResetScale();
    } else {
        if (!r.keepOffset)
            p.SetOffset(r.offset);
        p.SetGainIndex(r.gainIndex);
    }
    p.Redraw();
    p.DrawYAxis();
}

void TSDIAppForm::ForEachShownStrip(const std::function<void(StripIndex)>& f) const
{
    for (StripIndex s : kToolbarOrder)
        if (rows[size_t(MainSettings::StripFor(s, 0).number)].item->isChecked())
            f(s);
}

void TSDIAppForm::ToolButton46Click()
{
    ForEachShownStrip([this](StripIndex s) { StripAutoscaleClick(s); });
}

void TSDIAppForm::ToolButton45Click()
{
    ForEachShownStrip([this](StripIndex s) { StripResetClick(s); });
}

void TSDIAppForm::ImageMouseMove(int x, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    ForEachPlot([&](TLinePlot& p) { p.CursorMouseMove(x, ctrl); });
}

void TSDIAppForm::ImageMouseDown(int x, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    ForEachPlot([&](TLinePlot& p) { p.CursorMouseDown(x, ctrl); });
}

void TSDIAppForm::ImageMouseUp()
{
    ForEachPlot([](TLinePlot& p) { p.CursorMouseUp(); });
}

// ---- numeric panels ----

uint32_t TSDIAppForm::ParameterColor(int id)
{
    switch (id) {
    case 6: case 8: case 12: case 18: case 19: case 115:
        return 0x00FF00;
    case 7: case 13: case 14: case 17: case 22: case 25: case 114: case 117: case 118:
        return 0xFF00FF;
    case 15: case 16:
        return 0xFFFF00;
    case 21: case 23: case 24: case 120: case 122:
        return 0x808080;
    case 27: case 28: case 29:
        return 0x90EE90;
    case 30: case 31:
        return 0x00FFFF;
    case 100: case 101: case 116: case 119: case 121:
        return 0x80FFFF;
    case 102: case 103:
        return 0x808000;
    case 109:
        return 0x0000FF;
    default:
        return 0xFFFFFF;
    }
}

void TSDIAppForm::UpdateParameterPanels()
{
    if (QThread::currentThread() != thread()) {
        OnGuiThread([this] { UpdateParameterPanels(); });
        return;
    }
    QLabel* labels[MainSettings::kPanelCount][3] = {{ui->Label1, ui->Label2, ui->Label9},
                                                    {ui->Label3, ui->Label4, ui->Label10},
                                                    {ui->Label5, ui->Label6, ui->Label11},
                                                    {ui->Label7, ui->Label8, ui->Label12}};
    for (int k = 0; k < MainSettings::kPanelCount; ++k) {
        const int id = panelIds[size_t(k)];
        const QString texts[3] = {QString::fromStdString(ParameterShortName(id)),
                                  QString::fromStdString(ParameterValueText(id)),
                                  QString::fromStdString(ParameterUnitText(id))};
        const QString style = QStringLiteral("color: %1;").arg(FromColorRef(ParameterColor(id)).name());
        for (int j = 0; j < 3; ++j) {
            labels[k][j]->setText(texts[j]);
            labels[k][j]->setStyleSheet(style);
        }
    }
}

// ---- connection watchdog ----

bool TSDIAppForm::CheckDeviceLink() { return core->Link() && core->Link()->CheckDeviceLink(); }

void TSDIAppForm::CheckConnectionTimerTimer()
{
    // Only between start-up and the first recording; later the reading thread reconnects itself.
    if (IsRecording() || DisplayTickCount() != 0)
        return;
    if (!CheckDeviceLink()) {
        ToolButton("ToolButton8")->setEnabled(false);
        core->ResumeDiscovery();
    }
    QThread::msleep(200);
}

// ---- views of the core ----

void TSDIAppForm::OnGuiThread(std::function<void()> f)
{
    if (QThread::currentThread() == thread()) {
        f();
        return;
    }
    // What a worker queued before it was joined arrives after Shutdown, while the event loop
    // winds down: it must not start a recording or ask a question any more.
    QMetaObject::invokeMethod(
        this,
        [this, f = std::move(f)] {
            if (!shutDown)
                f();
        },
        Qt::QueuedConnection);
}

void TSDIAppForm::RecordBodyWeight(float kg) { Study()->RecordBodyWeight(kg); }

void TSDIAppForm::SetStatusText(int panel, const std::string& text)
{
    OnGuiThread([this, panel, t = QString::fromStdString(text)] { SetStatusText(panel, t); });
}

void TSDIAppForm::SetMonitorScales(double flowScale, double pressureScale)
{
    // The engine computes the next breath on this thread: it takes the scales at once.
    ptpWindow->SetFlowScale(int(flowScale));
    ptpWindow->SetPressureScale(int(pressureScale));
    campbellWindow->SetPressureScale(int(pressureScale));
    stressIndexWindow->SetFlowScale(int(flowScale));
    loopsWindow->SetFlowScale(flowScale);
    stressIndexWindow->SetPressureScale(int(pressureScale));
    OnGuiThread([this, flowScale, pressureScale] {
        plots[kFlow]->SetSignalScale(int(flowScale));
        for (StripIndex s : {kPaw, kPes, kPtransp, kPga, kPdi})
            plots[s]->SetSignalScale(int(pressureScale));
        RequestFullRedraw();
        RequestAxesRedraw();
    });
}

// The volume strip's channel is written by the processing thread only, so this runs right there.
void TSDIAppForm::VolumeStripSubtractFromLast(int offset, uint32_t onsetAge)
{
    plots[kVolume]->SubtractFromLast(offset, int(std::min<uint32_t>(onsetAge, INT32_MAX)));
}

// The processing thread feeds the loops; they are drawn from the draw timer.
void TSDIAppForm::LoopsMarkBreathStart(int offset, uint32_t onsetAge) { loopsWindow->MarkBreathStart(offset, onsetAge); }
void TSDIAppForm::LoopsAddSample(int volume, int flow, int paw, int pes) { loopsWindow->AddSample(volume, flow, paw, pes); }

// The parameters and capnography windows join through these once they exist.
void TSDIAppForm::RefreshParametersWindow() {}
void TSDIAppForm::SetCapnographyBreath(TBreath*) {}
void TSDIAppForm::RefreshCapnographyParameters() {}
void TSDIAppForm::ResetAnalysisWindows()
{
    ptpWindow->Reset();
    campbellWindow->Reset();
    stressIndexWindow->Reset();
}

// Loader thread: counts the replayed sample; the strips take the count on the next draw tick.
void TSDIAppForm::FeedReplaySample(int, int, int, int, int, int, int, int)
{
    if (!IsPaused())
        displayTickCount.fetch_add(1, std::memory_order_relaxed);
}
void TSDIAppForm::SetAnalysisFrozen(bool frozen)
{
    ptpWindow->SetPaused(frozen);
    campbellWindow->SetPaused(frozen);
    stressIndexWindow->SetPaused(frozen);
}

void TSDIAppForm::StartCapnograph() { capnographRunning = true; }

void TSDIAppForm::SetButtonEnabled(StudyControl::Button button, bool enabled)
{
    const char* name = button == StudyControl::Button::Start  ? "ToolButton8"
                       : button == StudyControl::Button::Stop ? "ToolButton10"
                                                              : "ToolButton1";
    ToolButton(name)->setEnabled(enabled);
}

void TSDIAppForm::SetStartHint(const std::string& hint)
{
    ToolButton("ToolButton8")->setToolTip(QString::fromStdString(hint));
}

// Tool bar buttons keep their order; there is no stacking among them to change.
void TSDIAppForm::BringStartToFront() {}

void TSDIAppForm::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }

void TSDIAppForm::ShowInformation(const std::string& text)
{
    QMessageBox::information(this, windowTitle(), QString::fromStdString(text));
}

void TSDIAppForm::ShowWarning(const std::string& caption, const std::string& text)
{
    QMessageBox::warning(this, QString::fromStdString(caption), QString::fromStdString(text));
}

void TSDIAppForm::WriteSignalFile(const QString& fileName)
{
    const SignalTextFile::Outcome outcome =
        signalFile.WriteSignalFile(QFile::encodeName(fileName).toStdString(), *Study(), core->PressureScale());
    if (outcome == SignalTextFile::Outcome::NotCreated)
        QMessageBox::warning(this, windowTitle(), QString::fromLatin1(SignalTextFile::kNotCreatedMessage));
    else if (outcome == SignalTextFile::Outcome::WriteFailed)
        QMessageBox::warning(this, windowTitle(), QString::fromLatin1(SignalTextFile::kWriteFailedMessage));
}

StudyControl::SaveStudyAnswer TSDIAppForm::RunSaveStudyDialog(bool show)
{
    if (show)
        saveStudyDialog->exec();
    StudyControl::SaveStudyAnswer answer;
    answer.confirmed = saveStudyDialog->Confirmed();
    answer.saveStudy = saveStudyDialog->SaveStudy();
    answer.patientName = saveStudyDialog->GetPatientName();
    answer.saveFolder = saveStudyDialog->GetSaveFolder();
    return answer;
}

void TSDIAppForm::ResetStrips()
{
    ForEachPlot([](TLinePlot& p) { p.Reset(); });
    loopsTickCounter = 0;
}

void TSDIAppForm::SetStartEnabled(bool enabled)
{
    OnGuiThread([this, enabled] { ToolButton("ToolButton8")->setEnabled(enabled); });
}

void TSDIAppForm::EnableStartButton()
{
    OnGuiThread([this] { core->Control().EnableStartButton(); });
}

void TSDIAppForm::AutoStartIfConfigured()
{
    OnGuiThread([this] { core->Control().AutoStartIfConfigured(); });
}

void TSDIAppForm::AskDifferentDevice(std::function<void(bool)> answer)
{
    OnGuiThread([this, answer = std::move(answer)] {
        const auto button = QMessageBox::warning(
            this, QString::fromUtf8(MonitorLink::kQuestionCaption), QString::fromUtf8(MonitorLink::kQuestion),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        answer(button == QMessageBox::Yes);
    });
}

// ---- keys ----

void TSDIAppForm::keyPressEvent(QKeyEvent* event)
{
    if (kReviewProgram) {
        ReviewKeyDown(event);
        return;
    }
    if (!kReviewProgram && event->key() == Qt::Key_Space) {
        ToggleAcquisition(event->modifiers().testFlag(Qt::ControlModifier));
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// The Space key reaches Start, Pause and Stop from any control of this window, but not from
// another window that is active. A held key toggles once: its repeats are swallowed, whichever
// control has the focus, so the recording does not flap between paused and running.
bool TSDIAppForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && QApplication::activeWindow() == this) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            if (!key->isAutoRepeat())
                ToggleAcquisition(key->modifiers().testFlag(Qt::ControlModifier));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- review program ----

void TSDIAppForm::ReviewTick()
{
    if (IsDrawingSuspended()) {
        SetStatusText(1, QString::fromStdString(core->Pipeline().GetElapsedTimeText()));
        std::lock_guard lock(loadTextLock);
        SetStatusText(3, QString::fromStdString(loadProgressText));
    }
    // The replay counts its samples on the loader thread; the strips take the new count here, on
    // the thread that draws them.
    if (!IsPaused())
        ForEachPlot([](TLinePlot& p) { p.UpdateSampleCount(); });
    const int64_t visible = plots[kFlow]->GetVisibleSampleCount();
    const int64_t replayed = DisplayTickCount();
    int maximum = 0;
    if (visible < replayed) {
        const int64_t total = textStudy || !core->Loader() ? replayed : int64_t(core->Loader()->Reader().GetLoadedSampleCount());
        maximum = int(std::max<int64_t>(0, (total - visible) / 256));
    }
    ui->ReviewSrcollBar->setMaximum(maximum);
    DrawingSteps();
    OpenCommandLineStudy();
}

void TSDIAppForm::OpenCommandLineStudy()
{
    if (commandLineStudyOpened || commandLineArgument.isEmpty() || drawTickCounter <= 40)
        return;
    commandLineStudyOpened = true;
    QString name = commandLineArgument;
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    // When Open File was quicker, this window keeps that study and the command line's gets its own.
    if (OpenHereOrInNewInstance(name))
        RedrawAll();
}

// A window shows one study: once one is loaded or loading, a further one gets its own instance.
bool TSDIAppForm::OpenHereOrInNewInstance(const QString& name)
{
    if (studyLoaded || core->IsStudyOpened()) {
        LaunchStudyInNewInstance(name);
        return false;
    }
    studyPath = name;
    textStudy = StudyLoader::KindOfName(name.toStdString()) == StudyLoader::FileKind::Text;
    OpenStudy();
    return true;
}

void TSDIAppForm::ToolButton26Click()
{
    core->Processing().SetPressureScale(16.0);
    core->Processing().SetFlowScale(16.0);
    const QString name = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("Vant files (*.VANT *.TXT *.vant *.txt);;Text files (*.TXT *.txt)"));
    if (!name.isEmpty() && !OpenHereOrInNewInstance(name))
        return;
    RequestFullRedraw();
}

// The path goes to the new instance as one argument; no shell is involved.
void TSDIAppForm::LaunchStudyInNewInstance(const QString& path)
{
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), {path}))
        std::printf("CreateProcess failed (%d).\n", 0);
}

void TSDIAppForm::OpenStudy()
{
    SetReviewLayout();
    // Nothing of an earlier study may stay in the analysis windows.
    ResetAnalysisWindows();
    core->OpenStudy(studyPath.toStdString());
}

void TSDIAppForm::SetReviewLayout()
{
    ptpWindow->SetFlowScale(16);
    ptpWindow->SetPressureScale(16);
    campbellWindow->SetPressureScale(16);
    stressIndexWindow->SetFlowScale(16);
    stressIndexWindow->SetPressureScale(16);
    plots[kFlow]->SetSignalScale(16);
    for (StripIndex s : {kPaw, kPes, kPtransp, kPga, kPdi})
        plots[s]->SetSignalScale(16);
    setWindowTitle(QStringLiteral("Vantorecap - ") + studyPath);
    ForEachPlot([](TLinePlot& p) { p.SetDisplayMode(PlotDisplayMode::Window); });
    ToolButton("ToolButton3")->setVisible(false);
    ToolButton("ToolButton24")->setVisible(false);
    ui->ParamsGridPanel->setVisible(false);
    ui->ReviewParameters->setVisible(true);
    FormResize();
}

void TSDIAppForm::ScrollStripsTo(int position)
{
    ForEachPlot([position](TLinePlot& p) { p.SetWindowStart(uint32_t(std::max(0, position)) * 256u); });
}

void TSDIAppForm::ReviewSrcollBarChange()
{
    ScrollStripsTo(ui->ReviewSrcollBar->value());
    RequestFullRedraw();
    RequestAxesRedraw();
}

void TSDIAppForm::SelectBreathOn(StripIndex strip, bool ctrlHeld)
{
    // Until the load ends the loader thread owns the per-sample processing.
    if (!studyLoaded)
        return;
    if (ctrlHeld)
        plots[strip]->ToggleBreathMarkAtMouse();
    plots[strip]->SelectBreathAtMouse();
    ShowSelectedBreath();
}

void TSDIAppForm::ShowSelectedBreath()
{
    TBreath* b = Study()->GetFirstBreath();
    while (b && !b->IsSelected())
        b = b->GetNext();
    if (b) {
        selectedBreath = b;
        shownBreathRate.store(b->GetRR(), std::memory_order_release);
        core->Processing().RecomputeBreath(b, true);
    }
    RequestFullRedraw();
}

void TSDIAppForm::MarkAllBreaths()
{
    for (TBreath* b = Study()->GetFirstBreath(); b; b = b->GetNext())
        b->SetMarked(true);
}

void TSDIAppForm::UnmarkAllBreaths()
{
    for (TBreath* b = Study()->GetFirstBreath(); b; b = b->GetNext())
        b->SetMarked(false);
}

bool TSDIAppForm::AllBreathsMarked() const
{
    for (TBreath* b = Study()->GetFirstBreath(); b; b = b->GetNext())
        if (!b->IsMarked())
            return false;
    return true;
}

void TSDIAppForm::ReviewKeyDown(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->key() == Qt::Key_A && mods.testFlag(Qt::ControlModifier)) {
        AllBreathsMarked() ? UnmarkAllBreaths() : MarkAllBreaths();
        RedrawAll();
    }
    ui->ReviewSrcollBar->setFocus();
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    if (arrow && (ctrl || alt)) {
        const int delta = event->key() == Qt::Key_Left ? -1 : 1;
        ForEachPlot([&](TLinePlot& p) { p.MoveCursorBySamples(delta, !ctrl); });
        ForEachPlot([](TLinePlot& p) { p.Redraw(); });
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TSDIAppForm::SetLoadProgressText(const std::string& text)
{
    std::lock_guard lock(loadTextLock);
    loadProgressText = text;
}

void TSDIAppForm::LoadFinished(const std::string& message, const std::string& title)
{
    OnGuiThread([this, message, title] {
        ui->ReviewParameters->clear();
        SetDrawingSuspended(false);
        studyLoaded = true;
        RequestFullRedraw();
        RequestAxesRedraw();
        SetStatusText(3, QString());
        if (!message.empty())
            QMessageBox::warning(this, QString::fromStdString(title), QString::fromStdString(message));
    });
}

void TSDIAppForm::StopInvalidStudy(const std::string& message, const std::string& title)
{
    OnGuiThread([this, message, title] {
        QMessageBox::warning(this, QString::fromStdString(title), QString::fromStdString(message));
        studyLoaded = true; // so that Open File starts a new instance
        ToolButton26Click();
        close();
        QCoreApplication::quit();
    });
}
