#pragma once
#include <functional>
#include <optional>
#include <string>

#include "app/TextFileWriter.h"

// What the review program's Export Data command does, apart from its dialogs: the choice of the
// files in the save-study dialog, the names proposed for them, one save dialog per file with the
// prompt before an existing file is replaced, then the background parameters export and the
// signal file, with the outcome of the signal file told. The dialogs and the two writers are hooks.
//
// A Cancel in the save dialog or in the save-study dialog writes nothing; a Cancel in the
// overwrite prompt shows the save dialog again.
class ExportDataCommand
{
public:
    static constexpr const char* kNoStudyText = "Please load a study to export data";
    static constexpr const char* kOverwriteText = "The file already exist. Do you want to overwirte it?";
    static constexpr const char* kParametersSuffix = " Parameters";
    static constexpr const char* kSignalsSuffix = " Signals";
    static constexpr const char* kTextExtension = ".txt";

    // How the save-study dialog closed.
    struct Choice
    {
        bool confirmed = false; // an accepted OK
        bool saveSignals = false;
        bool saveBreaths = false;
    };

    enum class Answer
    {
        Ok,
        Cancel,
        Other, // the prompt closed some other way
    };

    struct Hooks
    {
        // A modal message box.
        std::function<void(const std::string& text)> showMessage;
        // The save-study dialog in its export arrangement, shown modally.
        std::function<Choice()> runExportChoice;
        // The main window's save dialog at folder with fileName proposed: the chosen path, or
        // nothing when it was cancelled.
        std::function<std::optional<std::string>(const std::string& folder, const std::string& fileName)> saveDialog;
        // kOverwriteText with an empty title, OK and Cancel, the warning icon.
        std::function<Answer()> askOverwrite;
        // The background export of the parameters file; it tells its own outcome.
        std::function<void(const std::string& fileName)> startParameterExport;
        // The signal file, written at once.
        std::function<TextFileWriter::Outcome(const std::string& fileName)> writeSignalFile;
        // Empty: the file system is asked.
        std::function<bool(const std::string& path)> fileExists;
    };

    explicit ExportDataCommand(Hooks hooks);

    // ToolButton34Click. studyLoaded: the load of the study has ended.
    void ToolButton34Click(const std::string& studyPath, bool studyLoaded);

    // The save dialog, and the prompt for an existing file, until a name is settled: the final
    // name, or nothing when the export of that file was given up. The two are alike: a Cancel in
    // the save dialog gives the file up for either, however the program was started.
    std::optional<std::string> SaveParametersFileAs();
    std::optional<std::string> SaveSignalsFileAs();

    // What the save dialog shows next.
    const std::string& DialogFolder() const { return dialogFolder; }
    const std::string& DialogFileName() const { return dialogFileName; }
    void SetDialogFileName(const std::string& name) { dialogFileName = name; }

    // The study path without its extension (what follows the last "." of the file-name part).
    static std::string StudyBase(const std::string& studyPath);
    // The extension replaced by ".txt", or ".txt" added when the file-name part has none.
    static std::string WithTextExtension(const std::string& path);

private:
    std::optional<std::string> SaveFileAs();
    bool FileExists(const std::string& path) const;

    Hooks hooks;
    std::string dialogFolder;
    std::string dialogFileName;
};
