// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "app/AppCore.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "review/BreathParameterList.h"
#include "review/StudyFileReader.h"
#include "review/StudyLoader.h"

#include "review/qt/ReviewBehaviour.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QFile>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/AnalysisWindows.h"
#include "app/CoreViews.h"
#include "app/DrawPacer.h"
#include "app/MainStatusBar.h"
#include "app/MainToolBar.h"
#include "app/StripGrid.h"
#include "app/TLinePlot.h"
#include "analysis/TrendsAnalysis.h"
#include "analysis/qt/TFormEsophagicMonitor.h"
#include "analysis/qt/TFormLoops.h"
#include "analysis/qt/TFormVolumetricCapnography.h"
#include "review/qt/ReviewExport.h"

namespace {

constexpr int kBreathListWidth = 165;

// Test hook: with VANTORECAP_TITLE_FILE set, the window title goes to that file once a study is
// loaded, so a test can tell which study a separately started instance shows.
void ReportTitleForTests(const QString& title)
{
    const char* name = std::getenv("VANTORECAP_TITLE_FILE");
    if (!name || !*name)
        return;
    QFile file(QString::fromLocal8Bit(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(title.toUtf8());
}

} // namespace

TReviewBehaviour::TReviewBehaviour(QMainWindow& window_, const MainWindowParts& parts_, const Widgets& widgets_,
                                   QString commandLineArgument_, std::function<void()> formResize_)
    : window(window_), parts(parts_), widgets(widgets_), commandLineArgument(std::move(commandLineArgument_)),
      formResize(std::move(formResize_)), programPath(QCoreApplication::applicationFilePath())
{
    askStudyFile = [this] {
        return QFileDialog::getOpenFileName(&window, QString(), QString(),
                                            QStringLiteral("Vant files (*.VANT *.TXT *.vant *.txt);;Text files (*.TXT *.txt)"));
    };
    // The breath list appears with the review layout of a loaded study.
    QListWidget& list = *widgets.breathList;
    list.setFixedWidth(kBreathListWidth);
    QFont font(QStringLiteral("Yu Gothic"));
    font.setPixelSize(13);
    font.setBold(true);
    list.setFont(font);
    list.setUniformItemSizes(true);
    list.setFocusPolicy(Qt::NoFocus);
    widgets.breathList->setVisible(false);
    widgets.panelsGrid->setVisible(false);
    widgets.scrollBar->setVisible(true);
    QObject::connect(widgets.scrollBar, &QScrollBar::valueChanged, &window, [this] { ReviewSrcollBarChange(); });
    qApp->installEventFilter(this);
}

TReviewBehaviour::~TReviewBehaviour() { qApp->removeEventFilter(this); }

// The window sees its keys before the control that has the focus: the scroll bar, which every key
// gives the focus to, would take the arrows for itself. A key the handler leaves goes on to the
// control; on its way up to the window it passes here again, where only the focus step repeats.
bool TReviewBehaviour::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == &window && FormKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

int TReviewBehaviour::ScrollPosition() const { return widgets.scrollBar->value(); }

void TReviewBehaviour::DrawTimerTimer()
{
    AppCore& core = *parts.core;
    // The export thread recomputes the breaths: nothing is drawn from them meanwhile.
    if (parts.reviewExport && parts.reviewExport->IsExporting()) {
        parts.statusBar->SetText(kMonitorPortPanel, QString::fromStdString(parts.reviewExport->ExportingStatusText()));
        return;
    }
    if (parts.requests->IsDrawingSuspended()) {
        parts.statusBar->SetText(kLinkPanel, QString::fromStdString(core.Pipeline().GetElapsedTimeText()));
        std::lock_guard lock(loadTextLock);
        parts.statusBar->SetText(kMonitorPortPanel, QString::fromStdString(loadProgressText));
    }
    // The replay counts its samples on the loader thread; the strips take the new count here, on
    // the thread that draws them.
    if (core.Control().GetPaused() == 0)
        parts.strips->UpdateSampleCounts();
    const int64_t visible = parts.strips->Plot(kFlow)->GetVisibleSampleCount();
    const int64_t replayed = TDrawPacer::DisplayTickCount();
    int maximum = 0;
    if (visible < replayed && !studyDropped) {
        const int64_t total =
            textStudy || !core.Loader() ? replayed : int64_t(core.Loader()->Reader().GetLoadedSampleCount());
        maximum = int(std::max<int64_t>(0, (total - visible) / 256));
    }
    widgets.scrollBar->setMaximum(maximum);
    parts.pacer->DrawingSteps();
    OpenCommandLineStudy();
}

void TReviewBehaviour::OpenCommandLineStudy()
{
    if (commandLineStudyOpened || commandLineArgument.isEmpty() || parts.pacer->GetDrawTickCounter() <= 40)
        return;
    commandLineStudyOpened = true;
    QString name = commandLineArgument;
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    // When Open File was quicker, this window keeps that study and the command line's gets its own.
    if (OpenHereOrInNewInstance(name))
        parts.pacer->RedrawAll();
}

// A window shows one study: once one is loaded or loading, a further one gets its own instance.
bool TReviewBehaviour::OpenHereOrInNewInstance(const QString& name)
{
    if (studyLoaded || parts.core->IsStudyOpened()) {
        LaunchStudyInNewInstance(name);
        return false;
    }
    studyPath = name;
    textStudy = StudyLoader::KindOfName(name.toStdString()) == StudyLoader::FileKind::Text;
    OpenStudy();
    return true;
}

void TReviewBehaviour::ToolButton26Click()
{
    parts.core->Processing().SetPressureScale(16.0);
    parts.core->Processing().SetFlowScale(16.0);
    const QString name = askStudyFile ? askStudyFile() : QString();
    if (!name.isEmpty() && !OpenHereOrInNewInstance(name))
        return;
    parts.requests->RequestFullRedraw();
}

// The path goes to the new instance as one argument; no shell is involved.
void TReviewBehaviour::LaunchStudyInNewInstance(const QString& path)
{
    QProcess process;
    process.setProgram(programPath);
    process.setArguments({path});
    qint64 pid = 0;
    if (process.startDetached(&pid)) {
        lastLaunched = pid;
        return;
    }
    std::printf("CreateProcess failed (%d).\n", int(process.error()));
    std::fflush(stdout);
}

void TReviewBehaviour::OpenStudy()
{
    SetReviewLayout();
    studyDropped = false;
    // Nothing of an earlier study may stay in the analysis windows.
    parts.analysisWindows->ResetForStudy();
    parts.core->OpenStudy(studyPath.toStdString());
}

void TReviewBehaviour::SetReviewLayout()
{
    // A loaded study is shown at the scales it was stored with.
    parts.strips->SetSignalScales(16, 16);
    window.setWindowTitle(QStringLiteral("Vantorecap - ") + studyPath);
    parts.strips->SetWindowMode();
    parts.toolBar->Button("ToolButton3")->setVisible(false);
    parts.toolBar->Button("ToolButton24")->setVisible(false);
    widgets.panelsGrid->setVisible(false);
    widgets.breathList->setVisible(true);
    formResize();
}

void TReviewBehaviour::ScrollStripsTo(int position)
{
    parts.strips->ScrollTo(uint32_t(std::max(0, position)) * 256u);
}

void TReviewBehaviour::ReviewSrcollBarChange()
{
    ScrollStripsTo(ScrollPosition());
    parts.requests->RequestBoth();
}

void TReviewBehaviour::StripClicked(int number, bool ctrlHeld)
{
    SelectBreathOn(number == MainSettings::StripFor(kPes, 0).number ? kPes : kFlow, ctrlHeld);
}

// Until the load ends the loader thread owns the per-sample processing, and during an export the
// export thread.
bool TReviewBehaviour::CanSelectBreaths() const
{
    return studyLoaded && !(parts.reviewExport && parts.reviewExport->IsExporting());
}

void TReviewBehaviour::SelectBreathOn(StripIndex strip, bool ctrlHeld)
{
    if (!CanSelectBreaths())
        return;
    TLinePlot& plot = *parts.strips->Plot(strip);
    if (ctrlHeld)
        plot.ToggleBreathMarkAtMouse();
    plot.SelectBreathAtMouse();
    ShowSelectedBreath();
}

void TReviewBehaviour::ShowSelectedBreath()
{
    if (TBreath* b = parts.core->Study().FirstSelectedBreath())
        ShowBreath(b);
    parts.requests->RequestFullRedraw();
}

void TReviewBehaviour::ShowBreath(TBreath* b)
{
    selectedBreath = b;
    parts.core->SetShownBreathRate(b->GetRR());
    ShowBreathInLoops(*b);
    parts.core->Processing().RecomputeBreath(b, true);
    ShowBreathParameters(*b);
}

void TReviewBehaviour::ShowBreathInLoops(const TBreath& b)
{
    const uint32_t x = b.GetStart();
    const TBreath* previous = b.GetPrevious();
    const TBreath* next = b.GetNext();
    parts.analysisWindows->Loops()->SetLoopBounds(previous ? previous->GetStart() : x, x, next ? next->GetStart() : x);
}

void TReviewBehaviour::ShowBreathParameters(const TBreath& b)
{
    if (TFormVolumetricCapnography* capnography = parts.analysisWindows->Capnography()) {
        capnography->refreshParameters();
        capnography->Draw();
    }
    const ProcessData& processing = parts.core->Processing();
    QListWidget& list = *widgets.breathList;
    list.clear();
    for (const std::string& line :
         BreathParameterList::Lines(b, processing.GetPesSwing(), processing.GetPEEPiDyn(), parts.core->PressureScale())) {
        auto* item = new QListWidgetItem(QString::fromStdString(line), &list);
        item->setSizeHint(QSize(0, 17));
    }
}

// The list's 165 pixels were measured for a face that is not here: once a study is loaded, it takes
// the width of the longest line a breath of that study can show, and keeps it, so that the strips
// beside it stay in place from breath to breath.
void TReviewBehaviour::SizeBreathListForStudy()
{
    QListWidget& list = *widgets.breathList;
    // The view elides a line whose laid-out width passes its place by a fraction of a pixel.
    const QFontMetricsF metrics(list.font());
    int widest = 0;
    for (const std::string& line : BreathParameterList::LinesToFit(parts.core->Study()))
        widest = std::max(widest, int(std::ceil(metrics.horizontalAdvance(QString::fromStdString(line)))));
    // The item's text margins, the frame, and the scroll bar, which a short window shows.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    const int needed = widest + 2 * margin + 2 * list.frameWidth() + list.verticalScrollBar()->sizeHint().width();
    list.setFixedWidth(std::max(kBreathListWidth, needed));
}

// The first breath that starts in the shown window, else the last one before it.
TBreath* TReviewBehaviour::FirstBreathInWindow() const
{
    const uint32_t windowStart = parts.strips->Plot(kFlow)->GetWindowStart();
    TBreath* b = parts.core->Study().GetFirstBreath();
    while (b && b->GetNext() && b->GetNext()->GetNext() && b->GetStart() < windowStart)
        b = b->GetNext();
    return b;
}

void TReviewBehaviour::ShowPreviousBreath() { StepBreath(false); }
void TReviewBehaviour::ShowNextBreath() { StepBreath(true); }

void TReviewBehaviour::StepBreath(bool forward)
{
    if (!CanSelectBreaths())
        return;
    TBreath* b = !selectedBreath ? FirstBreathInWindow() : forward ? selectedBreath->GetNext() : selectedBreath->GetPrevious();
    // The newest breath has no end: it is never selected.
    if (b && b->GetNext())
        SelectAndShow(b);
}

void TReviewBehaviour::SelectAndShow(TBreath* b)
{
    for (TBreath* other = parts.core->Study().GetFirstBreath(); other; other = other->GetNext())
        other->SetSelected(other == b);
    // The window follows a breath that lies outside it.
    const TLinePlot& flow = *parts.strips->Plot(kFlow);
    const uint32_t start = b->GetStart();
    if (start < flow.GetWindowStart() || start >= flow.GetWindowStart() + flow.GetVisibleSampleCount())
        widgets.scrollBar->setValue(int(start / 256));
    ShowSelectedBreath();
}

void TReviewBehaviour::MarkAllBreaths()
{
    for (TBreath* b = parts.core->Study().GetFirstBreath(); b; b = b->GetNext())
        b->SetMarked(true);
}

void TReviewBehaviour::UnmarkAllBreaths()
{
    for (TBreath* b = parts.core->Study().GetFirstBreath(); b; b = b->GetNext())
        b->SetMarked(false);
}

bool TReviewBehaviour::AllBreathsMarked() const
{
    for (TBreath* b = parts.core->Study().GetFirstBreath(); b; b = b->GetNext())
        if (!b->IsMarked())
            return false;
    return true;
}

bool TReviewBehaviour::FormKeyDown(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    widgets.scrollBar->setFocus();
    if (event->key() == Qt::Key_A && mods.testFlag(Qt::ControlModifier)) {
        AllBreathsMarked() ? UnmarkAllBreaths() : MarkAllBreaths();
        parts.pacer->RedrawAll();
        return true;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        event->key() == Qt::Key_Up ? ShowPreviousBreath() : ShowNextBreath();
        event->accept();
        return true;
    }
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    if (arrow && (ctrl || alt)) {
        const int delta = event->key() == Qt::Key_Left ? -1 : 1;
        parts.strips->ForEachPlot([&](TLinePlot& p) { p.MoveCursorBySamples(delta, !ctrl); });
        parts.strips->ForEachPlot([](TLinePlot& p) { p.Redraw(); });
        event->accept();
        return true;
    }
    return false;
}

void TReviewBehaviour::SetDrawingSuspended(bool suspended) { parts.requests->SetDrawingSuspended(suspended); }

void TReviewBehaviour::SetLoadProgressText(const std::string& text)
{
    std::lock_guard lock(loadTextLock);
    loadProgressText = text;
}

void TReviewBehaviour::DropLoadedStudy()
{
    parts.views->OnGuiThread([this] {
        studyDropped = true;
        parts.core->Study().DropRecords();
        parts.core->Trends().Clear();
        parts.analysisWindows->ResetForStudy();
    });
}

void TReviewBehaviour::LoadFinished(const std::string& message, const std::string& title)
{
    parts.views->OnGuiThread([this, message, title] {
        widgets.breathList->clear();
        parts.requests->SetDrawingSuspended(false);
        studyLoaded = true;
        SizeBreathListForStudy();
        parts.analysisWindows->Occlusion()->AttachToStudy();
        parts.requests->RequestBoth();
        // The draw ticks show the time only while the load runs; the last one may have come
        // long before its end.
        const std::string elapsed = studyDropped ? std::string() : parts.core->Pipeline().GetElapsedTimeText();
        parts.statusBar->SetText(kLinkPanel, QString::fromStdString(elapsed));
        parts.statusBar->SetText(kMonitorPortPanel, QString());
        ReportTitleForTests(window.windowTitle());
        if (!message.empty())
            QMessageBox::warning(&window, QString::fromStdString(title), QString::fromStdString(message));
    });
}

void TReviewBehaviour::StopInvalidStudy(const std::string& message, const std::string& title)
{
    parts.views->OnGuiThread([this, message, title] {
        QMessageBox::warning(&window, QString::fromStdString(title), QString::fromStdString(message));
        studyLoaded = true; // so that Open File starts a new instance
        ToolButton26Click();
        window.close();
        QCoreApplication::quit();
    });
}
