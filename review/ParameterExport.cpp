/*
 * Runs one parameter export at a time. StartParameterExport disables the windows and starts the
 * export thread. Write and ReportDone are that thread's side: Write stores the writer's progress
 * in an atomic, and ReportDone queues ParameterExportDone onto the GUI thread. ParameterExportDone
 * joins the thread, re-enables the windows and reports the outcome.
 */
#include "review/ParameterExport.h"

#include "review/TParameterExportThread.h"

ParameterExport::ParameterExport(Writer& writer_, View& view_)
    : writer(writer_), view(view_), self(std::make_shared<ParameterExport*>(this))
{
}

ParameterExport::~ParameterExport()
{
    Shutdown();
    // Shutdown has already joined the thread; resetting self now makes any completion still queued
    // find nothing and do nothing.
    self.reset();
}

std::string ParameterExport::ExportingStatusText() const
{
    return kExportingText + std::to_string(ExportProgress()) + "%";
}

bool ParameterExport::StartParameterExport(const std::string& fileName)
{
    if (IsExporting())
        return false;
    // Progress is reset before the first status text, so it reads "Exporting: 0%".
    progress.store(0, std::memory_order_relaxed);
    exporting.store(true, std::memory_order_release);
    view.SetWindowsEnabled(false);
    view.SetExportStatusText(ExportingStatusText());
    thread = std::make_unique<TParameterExportThread>(*this, fileName);
    thread->Start();
    return true;
}

ParameterExport::WriteOutcome ParameterExport::Write(const std::string& fileName, const Stop& stop)
{
    return writer.WriteParametersFile(
        fileName, [this](int percent) { progress.store(percent, std::memory_order_relaxed); }, stop);
}

void ParameterExport::ReportDone(const WriteOutcome& outcome)
{
    // Only a weak copy of self is captured, so the queued call outlives the object harmlessly.
    view.QueueToGuiThread([weak = std::weak_ptr<ParameterExport*>(self), outcome] {
        if (const auto alive = weak.lock())
            (*alive)->ParameterExportDone(outcome);
    });
}

void ParameterExport::ParameterExportDone(const WriteOutcome& outcome)
{
    // The thread has handed its outcome over and is ending.
    EndThread();
    view.SetWindowsEnabled(true);
    view.RequestFullRedraw();
    view.SetExportStatusText("");
    switch (outcome.kind) {
    case WriteOutcome::Kind::Written:
        progress.store(100, std::memory_order_relaxed);
        break;
    case WriteOutcome::Kind::NotCreated:
        progress.store(100, std::memory_order_relaxed);
        view.ShowExportMessage(outcome.message);
        break;
    // A failure keeps the last progress reached instead of 100.
    case WriteOutcome::Kind::Failed:
        view.ShowExportMessage(kErrorPrefix + outcome.message);
        break;
    }
}

void ParameterExport::Shutdown()
{
    if (!thread)
        return;
    thread->Terminate();
    EndThread();
}

void ParameterExport::EndThread()
{
    if (thread) {
        thread->WaitFor();
        thread.reset();
    }
    writer.CloseParametersFileIfOpen();
    // Cleared last, so IsExporting stays true until the thread is joined and the file closed.
    exporting.store(false, std::memory_order_release);
}
