/*
 * Tests the command that exports a loaded study's breath parameters and signals to text files.
 * ScriptedExport's hooks stand in for the dialogs, the existence check and the writers, and they
 * record every call. Each test builds a fresh ScriptedExport, sets its choice and scripted
 * answers, and calls ToolButton34Click with a study path and whether a study is loaded. It then
 * compares the recorded dialogs, exports, signal files, prompts and messages. The last test puts
 * the real SignalTextFile behind the writer hook to see what reaches the user when writing fails.
 */
#include "app/ExportDataCommand.h"

#include "app/SignalTextFile.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Answer = ExportDataCommand::Answer;

// Scripted dialogs: the save dialog takes the next answer (a file-name part, taken in the folder
// it was shown at, or nothing for Cancel; "=" takes the proposed name); the overwrite prompt the next
// answer. Every showing is recorded.
struct ScriptedExport
{
    // Returned by every run of the export choice. The first flag accepts the save-study dialog,
    // the second asks for the signal file and the third for the parameter export, as the cases of
    // WhatIsWrittenFollowsTheChoices show.
    ExportDataCommand::Choice choice{true, true, true};
    // While this is empty, every dialog answers "=" and so takes the proposed name.
    std::deque<std::optional<std::string>> saveAnswers;
    // While this is empty, every prompt answers Ok.
    std::deque<Answer> overwriteAnswers;
    // Exact paths that fileExists reports. Left empty, no file exists and no overwrite prompt is
    // shown.
    std::set<std::string> existing;
    TextFileWriter::Outcome signalOutcome = TextFileWriter::Outcome::Written;

    int choices = 0;
    std::vector<std::string> dialogs; // "folder|file name" as shown
    int prompts = 0;
    std::vector<std::string> messages;
    std::vector<std::string> exports;
    std::vector<std::string> signalFiles;

    // Declared after every field its hooks touch, so those fields are constructed before the
    // command and destroyed after it.
    ExportDataCommand command{Hooks()};

    ExportDataCommand::Hooks Hooks()
    {
        ExportDataCommand::Hooks h;
        h.showMessage = [this](const std::string& text) { messages.push_back(text); };
        h.runExportChoice = [this] {
            ++choices;
            return choice;
        };
        // Shown in folder "/d" with name "p01 Signals", the answer "other" gives "/d/other", which
        // the command then turns into "/d/other.txt". The answer "=" gives "/d/p01 Signals".
        h.saveDialog = [this](const std::string& folder, const std::string& name) -> std::optional<std::string> {
            dialogs.push_back(folder + "|" + name);
            std::optional<std::string> answer = "=";
            if (!saveAnswers.empty()) {
                answer = saveAnswers.front();
                saveAnswers.pop_front();
            }
            if (!answer)
                return std::nullopt;
            return folder + "/" + (*answer == "=" ? name : *answer);
        };
        h.askOverwrite = [this] {
            ++prompts;
            Answer a = Answer::Ok;
            if (!overwriteAnswers.empty()) {
                a = overwriteAnswers.front();
                overwriteAnswers.pop_front();
            }
            return a;
        };
        h.startParameterExport = [this](const std::string& name) { exports.push_back(name); };
        h.writeSignalFile = [this](const std::string& name) {
            signalFiles.push_back(name);
            return signalOutcome;
        };
        // Compares whole strings, so a scripted path must match the final name, ".txt" included.
        h.fileExists = [this](const std::string& path) { return existing.count(path) > 0; };
        return h;
    }
};

} // namespace

TEST(ExportDataCommand, ProposesTheStudyNameWithSuffixesInTheStudyFolder)
{
    struct Case
    {
        const char* study;
        const char* parametersDialog;
        const char* signalsDialog;
        const char* parametersFile;
        const char* signalsFile;
    };
    // The first two studies, ".vant" and ".txt", propose the same names. The study's own extension
    // is dropped before " Parameters" or " Signals" is added.
    const Case cases[] = {
        {"/data/p01.vant", "/data|p01 Parameters", "/data|p01 Signals", "/data/p01 Parameters.txt",
         "/data/p01 Signals.txt"},
        {"/data/p01.txt", "/data|p01 Parameters", "/data|p01 Signals", "/data/p01 Parameters.txt",
         "/data/p01 Signals.txt"},
        // The extension rule takes the proposed name's own dot: both files become p.txt.
        {"/data/p.01.vant", "/data|p.01 Parameters", "/data|p.01 Signals", "/data/p.txt", "/data/p.txt"},
        // A text study of another extension, or none, loses no letters of its name or folder.
        {"/da.ta/p01.dat", "/da.ta|p01 Parameters", "/da.ta|p01 Signals", "/da.ta/p01 Parameters.txt",
         "/da.ta/p01 Signals.txt"},
        {"/da.ta/p01", "/da.ta|p01 Parameters", "/da.ta|p01 Signals", "/da.ta/p01 Parameters.txt",
         "/da.ta/p01 Signals.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.study);
        ScriptedExport s;
        s.command.ToolButton34Click(c.study, true);
        EXPECT_EQ(s.choices, 1);
        // The parameters dialog is always shown before the signals dialog.
        EXPECT_EQ(s.dialogs, (std::vector<std::string>{c.parametersDialog, c.signalsDialog}));
        EXPECT_EQ(s.exports, std::vector<std::string>{c.parametersFile});
        EXPECT_EQ(s.signalFiles, std::vector<std::string>{c.signalsFile});
        EXPECT_TRUE(s.messages.empty());
        EXPECT_EQ(s.prompts, 0);
    }
}

TEST(ExportDataCommand, FinalNamesTakeTheTextExtension)
{
    // Only the last name's extension is replaced; a dot in a folder stays. A name that starts with
    // its only dot loses all of it ("/d/.hidden" gives "/d/.txt"), and a trailing dot is completed
    // ("/d/p." gives "/d/p.txt").
    const std::pair<const char*, const char*> cases[] = {
        {"/d/p01 Parameters", "/d/p01 Parameters.txt"}, {"/d/p01.csv", "/d/p01.txt"}, {"/d/p01.txt", "/d/p01.txt"},
        {"/d.e/p01", "/d.e/p01.txt"},                   {"/d/.hidden", "/d/.txt"},    {"/d/p.", "/d/p.txt"},
    };
    for (const auto& [chosen, final] : cases)
        EXPECT_EQ(ExportDataCommand::WithTextExtension(chosen), final) << chosen;
}

// Nothing is written unless a study is loaded, the save-study dialog is accepted and a name is settled.
TEST(ExportDataCommand, WhatIsWrittenFollowsTheChoices)
{
    struct Case
    {
        const char* name;
        bool loaded;
        ExportDataCommand::Choice choice;
        std::deque<std::optional<std::string>> saveAnswers;
        int choices;
        size_t dialogs;
        size_t exports;
        size_t signalFiles;
        std::vector<std::string> messages;
    };
    // With no study loaded, the no-study text is shown and the choice never runs. Cancelling one
    // file's dialog still lets the other file be asked for: {std::nullopt} cancels the parameters
    // dialog, then the default "=" gives the signals file, for 2 dialogs, 0 exports and 1 signal
    // file.
    const Case cases[] = {
        {"no study loaded", false, {true, true, true}, {}, 0, 0, 0, 0, {ExportDataCommand::kNoStudyText}},
        {"save-study dialog cancelled", true, {false, true, true}, {}, 1, 0, 0, 0, {}},
        {"neither ticked", true, {true, false, false}, {}, 1, 0, 0, 0, {}},
        {"signals only", true, {true, true, false}, {}, 1, 1, 0, 1, {}},
        {"breaths only", true, {true, false, true}, {}, 1, 1, 1, 0, {}},
        {"parameters dialog cancelled", true, {true, true, true}, {std::nullopt}, 1, 2, 0, 1, {}},
        {"signals dialog cancelled", true, {true, true, true}, {"=", std::nullopt}, 1, 2, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedExport s;
        s.choice = c.choice;
        s.saveAnswers = c.saveAnswers;
        s.command.ToolButton34Click("/data/p01.vant", c.loaded);
        EXPECT_EQ(s.choices, c.choices);
        EXPECT_EQ(s.dialogs.size(), c.dialogs);
        EXPECT_EQ(s.exports.size(), c.exports);
        EXPECT_EQ(s.signalFiles.size(), c.signalFiles);
        EXPECT_EQ(s.messages, c.messages);
    }
}

// OK replaces the file; Cancel shows the save dialog again with the last name; any other answer,
// or a Cancel in the dialog then, gives the file up.
TEST(ExportDataCommand, AnExistingFileIsReplacedOnlyAfterOk)
{
    struct Case
    {
        const char* name;
        std::deque<Answer> answers;
        std::deque<std::optional<std::string>> saveAnswers;
        std::vector<std::string> dialogs;
        std::vector<std::string> signalFiles;
    };
    // After a Cancel, the dialog comes back with the last final name, extension included. Under
    // the default "=", "/d/p01 Signals.txt" exists again, so a second prompt is shown and its Ok
    // writes the file. An Other answer writes nothing and shows no second dialog.
    const Case cases[] = {
        {"ok", {Answer::Ok}, {}, {"/d|p01 Signals"}, {"/d/p01 Signals.txt"}},
        {"cancel, then a new name",
         {Answer::Cancel},
         {"=", "other"},
         {"/d|p01 Signals", "/d|p01 Signals.txt"},
         {"/d/other.txt"}},
        {"cancel, then cancel", {Answer::Cancel}, {"=", std::nullopt}, {"/d|p01 Signals", "/d|p01 Signals.txt"}, {}},
        {"cancel, then the same name and ok",
         {Answer::Cancel, Answer::Ok},
         {},
         {"/d|p01 Signals", "/d|p01 Signals.txt"},
         {"/d/p01 Signals.txt"}},
        {"closed otherwise", {Answer::Other}, {}, {"/d|p01 Signals"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedExport s;
        // Only the signal file is asked for, so each case has just one file to settle.
        s.choice = {true, true, false};
        // Holds the name after the extension is added: the existence check runs on the final name,
        // not on the dialog's answer.
        s.existing = {"/d/p01 Signals.txt"};
        s.overwriteAnswers = c.answers;
        s.saveAnswers = c.saveAnswers;
        s.command.ToolButton34Click("/d/p01.vant", true);
        EXPECT_EQ(s.dialogs, c.dialogs);
        EXPECT_EQ(s.signalFiles, c.signalFiles);
        // Exactly one prompt per scripted answer, so no prompt is ever left unanswered or shown
        // past the script.
        EXPECT_EQ(s.prompts, static_cast<int>(c.answers.size()));
    }
}

// The signal file is written by the real writer: a full disk or a removed folder is told, never
// taken for success, and a cancelled dialog leaves no file.
TEST(ExportDataCommand, ASignalFileThatCannotBeWrittenIsTold)
{
    // The process id keeps concurrent runs from sharing a folder; leftovers of an earlier run are
    // removed first.
    const fs::path folder = fs::temp_directory_path() / ("exportdata-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "full");
    StudyData study;
    study.ResetSignals(0);
    for (int k = 0; k < 600; ++k)
        study.GetLiveSignals()->PushSamples(k, k, k, k, k, k, k, k, k);
    SignalTextFile writer;

    struct Case
    {
        const char* name;
        fs::path chosen; // empty: cancelled
        std::vector<std::string> messages;
        std::string writtenTo = {}; // the file the writer gets, when not the chosen one
    };
    // A link of the chosen name is never followed, whatever it leads to.
    fs::create_symlink("/dev/null", folder / "full" / "p01 Signals.txt");
    std::vector<Case> cases = {
        {"written", folder / "p01 Signals", {}},
        {"folder removed", folder / "gone" / "p01 Signals", {SignalTextFile::kNotCreatedMessage}},
        {"a link of that name", folder / "full" / "p01 Signals", {SignalTextFile::kNotCreatedMessage}},
        {"cancelled", {}, {}},
    };
    struct stat st{};
    if (::stat("/dev/full", &st) == 0) // a disk that is always full
        cases.push_back({"disk full", folder / "p01 Signals", {SignalTextFile::kWriteFailedMessage}, "/dev/full"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedExport s;
        s.choice = {true, true, false};
        ExportDataCommand::Hooks hooks = s.Hooks();
        // Hands back the chosen path as it is, whatever folder and name the command proposes.
        hooks.saveDialog = [&c](const std::string&, const std::string&) -> std::optional<std::string> {
            if (c.chosen.empty())
                return std::nullopt;
            return c.chosen.string();
        };
        // A case that sets writtenTo sends the write to that file while the command still sees the
        // chosen name. This way the disk-full error comes from the write itself.
        hooks.writeSignalFile = [&](const std::string& name) {
            return writer.WriteSignalFile(c.writtenTo.empty() ? name : c.writtenTo, study, 16.0);
        };
        hooks.fileExists = {};
        // A command of its own takes the changed hooks. Messages still land in s, because
        // showMessage captures s.
        ExportDataCommand command(hooks);
        command.ToolButton34Click((folder / "p01.vant").string(), true);
        EXPECT_EQ(s.messages, c.messages);
    }
    // Read in binary, the first line keeps its CR: the file ends its lines with CR LF.
    std::ifstream written(folder / "p01 Signals.txt", std::ios::binary);
    std::string firstLine;
    std::getline(written, firstLine);
    EXPECT_EQ(firstLine, "Vantoria - Vantrel acquisition system - review\r");
    EXPECT_FALSE(fs::exists(folder / "gone"));
    // Only the "written" case leaves a file in the folder. The link sits inside "full", and the
    // removed folder is never created.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
        << "only the written file and the folder of the full disk";
    fs::remove_all(folder);
}
