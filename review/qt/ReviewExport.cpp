// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "app/AppCore.h"
#include "app/ParametersExportWriter.h"
#include "app/SignalTextFile.h"
#include "model/StudyData.h"

#include "review/qt/ReviewExport.h"

#include <QFile>
#include <QMainWindow>
#include <QMessageBox>

#include "app/AnalysisWindows.h"
#include "app/CoreViews.h"
#include "app/DrawPacer.h"
#include "app/ExportDataDialogs.h"
#include "app/MainStatusBar.h"
#include "app/TFormSaveStudy.h"

// The hooks capture this and reach parameterExport only when the command calls them, so nothing in
// them runs while the members are still being built; parameterExport is declared before command
// and so is built first.
TReviewExport::TReviewExport(QMainWindow& window_, const MainWindowParts& parts_)
    : window(window_), parts(parts_),
      parameterExport(std::make_unique<ParameterExport>(*parts_.core->ExportWriter(), *this)), command(Hooks())
{
}

// Each hook binds one step of the shared Export Data command to this window's dialogs, its parts
// and the parameter export. No hook runs here.
ExportDataCommand::Hooks TReviewExport::Hooks()
{
    ExportDataCommand::Hooks hooks;
    hooks.showMessage = [this](const std::string& text) { ShowExportMessage(text); };
    // The shared save-study dialog is arranged for export and run modally. Its three answers go
    // back as the choice: confirmed, save signals and save breaths.
    hooks.runExportChoice = [this] {
        TFormSaveStudy& dialog = *parts.saveStudyDialog;
        dialog.ArrangeForExport();
        dialog.exec();
        return ExportDataCommand::Choice{dialog.Confirmed(), dialog.SaveSignals(), dialog.SaveBreaths()};
    };
    hooks.saveDialog = [this](const std::string& folder, const std::string& fileName) {
        return RunExportSaveDialog(&window, folder, fileName);
    };
    hooks.askOverwrite = [this] { return RunOverwritePrompt(&window); };
    // The parameters file is only started here; ParameterExport writes it and reports through this
    // object's View methods.
    hooks.startParameterExport = [this](const std::string& fileName) {
        parameterExport->StartParameterExport(fileName);
    };
    hooks.writeSignalFile = [this](const std::string& fileName) {
        // The signal file is written at once, from the core's current study and pressure scale,
        // and the write's result goes back to the command.
        SignalTextFile signalFile;
        return signalFile.WriteSignalFile(fileName, parts.core->Study(), parts.core->PressureScale());
    };
    return hooks;
}

TReviewExport::~TReviewExport() = default;

void TReviewExport::ToolButton34Click(const QString& studyPath, bool studyLoaded)
{
    // QFile::encodeName gives the path in the local 8-bit file-name encoding, so the std::string
    // names the same file for the command's plain file calls.
    command.ToolButton34Click(QFile::encodeName(studyPath).toStdString(), studyLoaded);
}

bool TReviewExport::IsExporting() const { return parameterExport->IsExporting(); }

std::string TReviewExport::ExportingStatusText() const { return parameterExport->ExportingStatusText(); }

void TReviewExport::Shutdown() { parameterExport->Shutdown(); }

// The analysis windows read and change what the export recomputes: they go dark with the main window.
void TReviewExport::SetWindowsEnabled(bool enabled)
{
    window.setEnabled(enabled);
    parts.analysisWindows->SetEnabled(enabled);
}

void TReviewExport::SetExportStatusText(const std::string& text)
{
    // Export progress takes the status bar panel kMonitorPortPanel.
    parts.statusBar->SetText(kMonitorPortPanel, QString::fromStdString(text));
}

void TReviewExport::ShowExportMessage(const std::string& text)
{
    QMessageBox::warning(&window, window.windowTitle(), QString::fromStdString(text));
}

void TReviewExport::RequestFullRedraw() { parts.requests->RequestFullRedraw(); }

// The export's calls from other threads reach the GUI thread through the views' OnGuiThread queue.
void TReviewExport::QueueToGuiThread(std::function<void()> call) { parts.views->OnGuiThread(std::move(call)); }
