// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "analysis/CapnographyAnalysis.h"
#include "analysis/LoopsAnalysis.h"
#include "analysis/TrendsAnalysis.h"
#include "model/ProcessData.h"
#include "model/ParameterCatalogue.h"
#include "model/StudyData.h"

#include "app/CoreViews.h"

#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <algorithm>

#include "app/AnalysisWindows.h"
#include "app/DrawPacer.h"
#include "app/MainStatusBar.h"
#include "app/MainToolBar.h"
#include "app/NumericPanels.h"
#include "app/StripGrid.h"
#include "app/TFormSaveStudy.h"
#include "app/TLinePlot.h"
#include "analysis/qt/TFormParameters.h"

TCoreViews::TCoreViews(QWidget& window_, const MainWindowParts& parts_) : window(window_), parts(parts_) {}

void TCoreViews::OnGuiThread(std::function<void()> f)
{
    if (QThread::currentThread() == window.thread()) {
        f();
        return;
    }
    // What a worker queued before it was joined arrives after Shutdown, while the event loop
    // winds down: it must not start a recording or ask a question any more.
    QMetaObject::invokeMethod(
        &window,
        [this, f = std::move(f)] {
            if (!shutDown)
                f();
        },
        Qt::QueuedConnection);
}

void TCoreViews::SetStatusText(int panel, const std::string& text)
{
    OnGuiThread([this, panel, t = QString::fromStdString(text)] { parts.statusBar->SetText(panel, t); });
}

void TCoreViews::HoldStatusText(int panel, const std::string& text)
{
    OnGuiThread([this, panel, t = QString::fromStdString(text)] { parts.statusBar->Hold(panel, t); });
}

void TCoreViews::ReleaseStatusText(int panel)
{
    OnGuiThread([this, panel] { parts.statusBar->Release(panel); });
}

void TCoreViews::SetCaption(const std::string& caption)
{
    OnGuiThread([this, c = QString::fromStdString(caption)] { window.setWindowTitle(c); });
}

// Not modal: the box neither stops the window nor piles up, and a later notice replaces its text.
void TCoreViews::ShowNotice(const std::string& caption, const std::string& text)
{
    OnGuiThread([this, c = QString::fromStdString(caption), t = QString::fromStdString(text)] {
        if (!notice) {
            notice = new QMessageBox(QMessageBox::Warning, c, t, QMessageBox::Ok, &window);
            notice->setObjectName(QStringLiteral("NoticeBox"));
            notice->setWindowModality(Qt::NonModal);
        }
        notice->setWindowTitle(c);
        notice->setText(t);
        notice->show();
        notice->raise();
    });
}

// The engines took the scales on the processing thread already; the strips take them here.
void TCoreViews::SetMonitorScales(double flowScale, double pressureScale)
{
    OnGuiThread([this, flowScale, pressureScale] { parts.strips->SetSignalScales(int(flowScale), int(pressureScale)); });
}

bool TCoreViews::IsPaused() const { return parts.core->Control().GetPaused() != 0; }

void TCoreViews::RequestFullRedraw() { parts.requests->RequestFullRedraw(); }

// The processing thread feeds the loops; they are drawn from the draw timer.
void TCoreViews::LoopsMarkBreathStart(int offset, uint32_t onsetAge) { parts.core->Loops().MarkBreathStart(offset, onsetAge); }
void TCoreViews::LoopsAddSample(int volume, int flow, int paw, int pes) { parts.core->Loops().AddSample(volume, flow, paw, pes); }

void TCoreViews::UpdateParameterPanels()
{
    OnGuiThread([this] { parts.panels->UpdateParameterPanels(); });
}

// Processing thread, acquisition program: the parameters window shows the breath just finished.
void TCoreViews::RefreshParametersWindow()
{
    // The breath-started flag still holds its value from before this inspiration start; the display
    // tick count is the GUI thread's when the refresh runs there (the replay's step, below, takes the
    // loader's count of the moment instead).
    const bool breathStarted = parts.core->Pipeline().GetBreathStarted() != 0;
    OnGuiThread([this, breathStarted] {
        if (TFormParameters* window = parts.analysisWindows->Parameters())
            window->Refresh(parts.core->Study());
        const unsigned ticks = TDrawPacer::DisplayTickCount();
        if (!breathStarted && ticks % TrendsAnalysis::kMinuteLength == 0)
            parts.core->Trends().AddValue(0, ticks, 0.0);
    });
}

// Processing thread, both programs: the trends take the breath's values at its program-wide
// position; the values are copied here, so no pointer into the study crosses threads.
void TCoreViews::BreathCompleted(const TBreath& breath)
{
    const TrendsAnalysis::BreathValues values = TrendsAnalysis::ValuesOf(breath);
    OnGuiThread([this, values] { parts.core->Trends().AddBreath(values); });
}

// The capnography engine averages and fits on the processing thread; its window draws later.
void TCoreViews::SetCapnographyBreath(TBreath* breath) { parts.core->Capnography().SetBreath(breath, true); }
void TCoreViews::RefreshCapnographyParameters() { parts.core->Capnography().refreshParameters(); }

// Loader thread, every replayed sample: counts it (the strips take the count on the next draw tick;
// the loops read the study itself), and refreshes the parameters-window value of the frame's
// message id and the trends' minute filler on the GUI thread.
void TCoreViews::FeedReplaySample(int messageId, int, int, int, int, int, int, int)
{
    if (!IsPaused())
        TDrawPacer::CountDisplayTick();
    const unsigned ticks = TDrawPacer::DisplayTickCount();
    if (ticks % TrendsAnalysis::kMinuteLength == 0 && parts.core->Pipeline().GetBreathStarted() == 0)
        OnGuiThread([this, ticks] { parts.core->Trends().AddValue(0, ticks, 0.0); });
    if (messageId < 0 || messageId >= 64)
        return;
    // Coalesced: a load replays millions of frames, and a value only changes with a new breath.
    const uint64_t bit = uint64_t(1) << messageId;
    if (pendingValueIds.fetch_or(bit, std::memory_order_acq_rel) != 0)
        return;
    OnGuiThread([this] {
        const uint64_t ids = pendingValueIds.exchange(0, std::memory_order_acq_rel);
        TFormParameters* window = parts.analysisWindows->Parameters();
        if (!window)
            return;
        for (int id = 0; id < 64; ++id)
            if (ids & uint64_t(1) << id)
                window->SetValueText(id, ParameterCatalogue::ParameterValueText(parts.core->Study(), id));
    });
}

void TCoreViews::SetButtonEnabled(StudyControl::Button button, bool enabled)
{
    parts.toolBar->SetStudyButtonEnabled(button, enabled);
}

void TCoreViews::SetStartHint(const std::string& hint) { parts.toolBar->SetStartHint(QString::fromStdString(hint)); }

// Tool bar buttons keep their order; there is no stacking among them to change.
void TCoreViews::BringStartToFront() {}

void TCoreViews::ShowInformation(const std::string& text)
{
    QMessageBox::information(&window, window.windowTitle(), QString::fromStdString(text));
}

void TCoreViews::ShowWarning(const std::string& caption, const std::string& text)
{
    QMessageBox::warning(&window, QString::fromStdString(caption), QString::fromStdString(text));
}

StudyControl::SaveStudyAnswer TCoreViews::RunSaveStudyDialog(bool show)
{
    TFormSaveStudy& dialog = *parts.saveStudyDialog;
    if (show)
        dialog.exec();
    StudyControl::SaveStudyAnswer answer;
    answer.confirmed = dialog.Confirmed();
    answer.saveStudy = dialog.SaveStudy();
    answer.patientName = dialog.GetPatientName();
    answer.saveFolder = dialog.GetSaveFolder();
    return answer;
}

void TCoreViews::SetDrawingSuspended(bool suspended) { parts.requests->SetDrawingSuspended(suspended); }

void TCoreViews::ResetStrips()
{
    // The study that ends: the next one's trend positions follow its samples.
    parts.core->Trends().NewStudy(parts.core->Processing().GetSampleCount());
    parts.strips->ForEachPlot([](TLinePlot& p) { p.Reset(); });
    parts.pacer->ResetLoopsTicks();
}

void TCoreViews::ResetAnalysisWindows() { parts.analysisWindows->ResetForStudy(); }

void TCoreViews::SetAnalysisFrozen(bool frozen) { parts.analysisWindows->SetPaused(frozen); }

void TCoreViews::StartCapnograph()
{
    // The sensor is configured and started once; later Starts find it streaming.
    if (Capnograph* sensor = parts.core->CO2Sensor(); sensor && parts.capnographStart)
        sensor->StartCapnograph(*parts.capnographStart);
    capnographRunning = true;
}

void TCoreViews::SetStartEnabled(bool enabled)
{
    OnGuiThread([this, enabled] { parts.toolBar->SetStartEnabled(enabled); });
}

void TCoreViews::EnableStartButton()
{
    OnGuiThread([this] { parts.core->Control().EnableStartButton(); });
}

void TCoreViews::AutoStartIfConfigured()
{
    OnGuiThread([this] { parts.core->Control().AutoStartIfConfigured(); });
}

void TCoreViews::AskDifferentDevice(std::function<void(bool)> answer)
{
    OnGuiThread([this, answer = std::move(answer)] {
        const auto button = QMessageBox::warning(
            &window, QString::fromUtf8(MonitorLink::kQuestionCaption), QString::fromUtf8(MonitorLink::kQuestion),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        answer(button == QMessageBox::Yes);
    });
}
