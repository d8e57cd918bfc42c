#pragma once
#include <QString>
#include <memory>
#include <string>

#include "app/ExportDataCommand.h"
#include "review/ParameterExport.h"

class QMainWindow;
struct MainWindowParts;

// The review program's Export Data: the save-study dialog in its export arrangement, a save
// dialog per file, the signal text file at once and the parameters text file on the export thread,
// while the main window and every analysis window are disabled. GUI thread only.
class TReviewExport final : public ParameterExport::View
{
public:
    TReviewExport(QMainWindow& window, const MainWindowParts& parts);
    ~TReviewExport() override;

    // ToolButton34Click for the study at studyPath; studyLoaded: its load has ended.
    void ToolButton34Click(const QString& studyPath, bool studyLoaded);
    bool IsExporting() const;
    // "Exporting: 42%".
    std::string ExportingStatusText() const;
    // Program exit: a running export stops between two rows.
    void Shutdown();

    ExportDataCommand& Command() { return command; }

    // ParameterExport::View
    void SetWindowsEnabled(bool enabled) override;
    void SetExportStatusText(const std::string& text) override;
    void ShowExportMessage(const std::string& text) override;
    void RequestFullRedraw() override;
    void QueueToGuiThread(std::function<void()> call) override;

private:
    ExportDataCommand::Hooks Hooks();

    QMainWindow& window;
    const MainWindowParts& parts;
    std::unique_ptr<ParameterExport> parameterExport;
    ExportDataCommand command;
};
