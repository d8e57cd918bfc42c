/*
 * Carries out the Export Data command: it checks for a study, asks which files to save and
 * proposes names derived from the study path. Each file then gets its own save dialog and
 * overwrite prompt before it goes to its writer hook. dialogFolder and dialogFileName are shared
 * between ToolButton34Click and SaveFileAs, so each re-shown dialog starts at the last name
 * chosen.
 */
#include "app/ExportDataCommand.h"

#include "app/PathParts.h"

#include "app/SignalTextFile.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// The position of the extension's "." in path, or npos when its file-name part has none.
size_t ExtensionDot(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: for "/a.b/study" the dot lies left of the
    // slash, so npos is returned and substr keeps the whole path.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

} // namespace

ExportDataCommand::ExportDataCommand(Hooks hooks_) : hooks(std::move(hooks_)) {}

std::string ExportDataCommand::StudyBase(const std::string& studyPath)
{
    return studyPath.substr(0, ExtensionDot(studyPath));
}

std::string ExportDataCommand::WithTextExtension(const std::string& path)
{
    return path.substr(0, ExtensionDot(path)) + kTextExtension;
}

bool ExportDataCommand::FileExists(const std::string& path) const
{
    if (hooks.fileExists)
        return hooks.fileExists(path);
    std::error_code error;
    // The error_code overload does not throw: a path that cannot be checked reads as not existing.
    return std::filesystem::exists(path, error);
}

void ExportDataCommand::ToolButton34Click(const std::string& studyPath, bool studyLoaded)
{
    if (!studyLoaded) {
        hooks.showMessage(kNoStudyText);
        return;
    }
    const Choice choice = hooks.runExportChoice();
    const std::string base = FileNamePart(StudyBase(studyPath));
    // The dialog state is set before the confirmed check, so it follows the study even when the
    // choice was cancelled.
    dialogFolder = FolderOf(studyPath);
    dialogFileName = base;
    if (!choice.confirmed)
        return;
    if (choice.saveBreaths) {
        // For a study "/d/s.x" this proposes "s Parameters", and the final name becomes "s
        // Parameters.txt".
        dialogFileName = base + kParametersSuffix;
        if (const std::optional<std::string> name = SaveParametersFileAs())
            hooks.startParameterExport(*name);
    }
    if (choice.saveSignals) {
        dialogFileName = base + kSignalsSuffix;
        if (const std::optional<std::string> name = SaveSignalsFileAs()) {
            // Only a message that FailureMessage actually gives is shown.
            if (const char* failure = SignalTextFile::FailureMessage(hooks.writeSignalFile(*name)))
                hooks.showMessage(failure);
        }
    }
}

std::optional<std::string> ExportDataCommand::SaveParametersFileAs() { return SaveFileAs(); }

std::optional<std::string> ExportDataCommand::SaveSignalsFileAs() { return SaveFileAs(); }

std::optional<std::string> ExportDataCommand::SaveFileAs()
{
    for (;;) {
        const std::optional<std::string> chosen = hooks.saveDialog(dialogFolder, dialogFileName);
        // An empty path counts the same as a cancelled dialog.
        if (!chosen || chosen->empty())
            return std::nullopt;
        const std::string name = WithTextExtension(*chosen);
        dialogFolder = FolderOf(name);
        // Stored before the prompt, so a Cancel in the prompt re-shows the dialog at the name just
        // chosen, with .txt added.
        dialogFileName = FileNamePart(name);
        if (!FileExists(name))
            return name;
        switch (hooks.askOverwrite()) {
        case Answer::Ok:
            return name;
        case Answer::Cancel:
            continue;
        case Answer::Other:
            return std::nullopt;
        }
    }
}
