#include "review/ParameterExport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#include "app/ExportDataCommand.h"
#include "app/ParametersExportWriter.h"
#include "app/ParametersTextFile.h"
#include "app/SignalTextFile.h"
#include "review/TParameterExportThread.h"
#include "tests/fixtures/FileContents.h"
#include "tests/fixtures/GuiCallQueue.h"
#include "tests/fixtures/LoadedLungStudy.h"

namespace fs = std::filesystem;

namespace {

using Kind = ParameterExport::WriteOutcome::Kind;

// The windows as the export sees them; the test thread plays the GUI thread and runs what the
// export thread hands over.
struct ExportWindows : ParameterExport::View
{
    std::vector<bool> enabled;
    std::vector<std::string> status;
    std::vector<std::string> messages;
    int redraws = 0;

    void SetWindowsEnabled(bool on) override { enabled.push_back(on); }
    void SetExportStatusText(const std::string& text) override { status.push_back(text); }
    void ShowExportMessage(const std::string& text) override { messages.push_back(text); }
    void RequestFullRedraw() override { ++redraws; }
    void QueueToGuiThread(std::function<void()> call) override { gui.Queue(std::move(call)); }

    // The GUI thread's event loop until the export has ended (the limit only keeps a broken run
    // from hanging); the progress is read meanwhile, as the draw timer does.
    bool RunUntilDone(const ParameterExport& e)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int last = 0;
        while (e.IsExporting()) {
            const int progress = e.ExportProgress();
            EXPECT_GE(progress, last);
            last = progress;
            (void)e.ExportingStatusText();
            RunQueued();
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    void RunQueued() { gui.RunQueued(); }

    GuiCallQueue gui;
};

// A loaded study with the writer of its parameters file, which recomputes the breaths on workers
// as the program's does.
struct LoadedStudy : LoadedLungStudy
{
    ParametersTextFile file{rig.study, rig.processData, &capnography};
    ParametersExportWriter writer{file, [] { return 16.0; }, [] { return 0; }};
    explicit LoadedStudy(double seconds) : LoadedLungStudy(seconds)
    {
        file.SetWorkers([this] { return Reanalysis(); }, 3);
    }
};

// Holds the writing at its first row until released (or stopped), and remembers its thread's name.
struct GatedWriter : ParameterExport::Writer
{
    ParameterExport::Writer& inner;
    std::mutex mutex;
    std::condition_variable changed;
    bool atFirstRow = false;
    bool released = false;
    std::string threadName;

    explicit GatedWriter(ParameterExport::Writer& w) : inner(w) {}

    ParameterExport::WriteOutcome WriteParametersFile(const std::string& name, const ParameterExport::Progress& progress,
                                                      const ParameterExport::Stop& stop) override
    {
        char n[16] = {};
        pthread_getname_np(pthread_self(), n, sizeof n);
        threadName = n;
        return inner.WriteParametersFile(
            name,
            [&](int percent) {
                std::unique_lock<std::mutex> lock(mutex);
                if (!atFirstRow) {
                    atFirstRow = true;
                    changed.notify_all();
                    while (!released && !stop())
                        changed.wait_for(lock, std::chrono::milliseconds(2));
                }
                progress(percent);
            },
            stop);
    }
    void CloseParametersFileIfOpen() override { inner.CloseParametersFileIfOpen(); }

    void WaitAtFirstRow()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return atFirstRow; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

struct TempFolder
{
    fs::path path = fs::temp_directory_path() /
                    ("paramexport-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder()
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

int Lines(const std::string& text)
{
    int n = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

} // namespace

// The export runs on its own thread with the windows disabled and "Exporting: 0%" shown; a second
// start meanwhile does nothing; the end, on the GUI thread, enables the windows, clears the panel
// and asks for a full redraw. Run under ThreadSanitizer in CI.
TEST(ParameterExportThread, ExportsOnItsThreadWhileTheWindowsAreDisabled)
{
    TempFolder folder;
    LoadedStudy study(60);
    ASSERT_GE(study.Breaths(), 10);
    GatedWriter gated(study.writer);
    ExportWindows windows;
    ParameterExport exporter(gated, windows);

    ASSERT_TRUE(exporter.StartParameterExport(folder / "p01 Parameters.txt"));
    EXPECT_TRUE(exporter.IsExporting());
    EXPECT_EQ(windows.enabled, std::vector<bool>{false});
    EXPECT_EQ(windows.status, std::vector<std::string>{"Exporting: 0%"});
    gated.WaitAtFirstRow();
    EXPECT_FALSE(exporter.StartParameterExport(folder / "other.txt")) << "one export at a time";
    EXPECT_EQ(exporter.ExportingStatusText(), "Exporting: 0%");
    gated.Release();
    ASSERT_TRUE(windows.RunUntilDone(exporter));

    EXPECT_EQ(gated.threadName, TParameterExportThread::kThreadName);
    EXPECT_EQ(windows.enabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(windows.status, (std::vector<std::string>{"Exporting: 0%", ""}));
    EXPECT_EQ(windows.redraws, 1);
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_EQ(exporter.ExportProgress(), 100);
    EXPECT_FALSE(fs::exists(folder / "other.txt"));
    // The header's six lines and a row for every breath but the last.
    EXPECT_EQ(Lines(FileContents(folder / "p01 Parameters.txt")), 6 + study.Breaths() - 1);
}

TEST(ParameterExportThread, AStudyWithoutBreathsGivesTheHeaderOnly)
{
    TempFolder folder;
    LoadedStudy study(0);
    ExportWindows windows;
    ParameterExport exporter(study.writer, windows);
    ASSERT_TRUE(exporter.StartParameterExport(folder / "empty.txt"));
    ASSERT_TRUE(windows.RunUntilDone(exporter));
    EXPECT_EQ(windows.status, (std::vector<std::string>{"Exporting: 0%", ""}));
    EXPECT_EQ(exporter.ExportProgress(), 100);
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_EQ(FileContents(folder / "empty.txt"), ParametersTextFile::HeaderText() + ParametersTextFile::UnitLine(0));
}

// Whatever ends the writing is told on the GUI thread, never as success; the windows are enabled
// and the file is closed in every case.
TEST(ParameterExportThread, FailuresAreToldAndTheWindowsEnabledAgain)
{
    TempFolder folder;
    LoadedStudy study(30);
    struct Case
    {
        const char* name;
        std::string file;
        std::function<void(int)> atRow; // may throw
        std::string message;
        int progress;
    };
    struct stat st{};
    const bool haveFull = ::stat("/dev/full", &st) == 0;
    const std::string prefix = ParameterExport::kErrorPrefix;
    std::vector<Case> cases = {
        {"exception with a message", folder / "a.txt", [](int) { throw std::runtime_error("disk on fire"); },
         prefix + "disk on fire", 0},
        {"exception without a message", folder / "b.txt", [](int) { throw std::runtime_error(""); },
         prefix + ParameterExport::kUnknownError, 0},
        {"other exception", folder / "c.txt", [](int) { throw 42; }, prefix + ParameterExport::kUnknownError, 0},
        {"folder removed", folder / "gone/d.txt", {}, ParametersTextFile::kNotCreatedMessage, 100},
    };
    if (haveFull)
        cases.push_back({"disk full", "/dev/full", {}, prefix + ParametersTextFile::kWriteFailedMessage, 100});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Throwing : ParameterExport::Writer
        {
            ParameterExport::Writer& inner;
            const std::function<void(int)>& atRow;
            Throwing(ParameterExport::Writer& w, const std::function<void(int)>& f) : inner(w), atRow(f) {}
            ParameterExport::WriteOutcome WriteParametersFile(const std::string& name,
                                                              const ParameterExport::Progress& progress,
                                                              const ParameterExport::Stop& stop) override
            {
                return inner.WriteParametersFile(
                    name,
                    [&](int p) {
                        if (atRow)
                            atRow(p);
                        progress(p);
                    },
                    stop);
            }
            void CloseParametersFileIfOpen() override { inner.CloseParametersFileIfOpen(); }
        } writer(study.writer, c.atRow);
        ExportWindows windows;
        ParameterExport exporter(writer, windows);
        ASSERT_TRUE(exporter.StartParameterExport(c.file));
        ASSERT_TRUE(windows.RunUntilDone(exporter));
        EXPECT_EQ(windows.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(windows.enabled, (std::vector<bool>{false, true}));
        EXPECT_EQ(windows.status.back(), "");
        EXPECT_EQ(exporter.ExportProgress(), c.progress);
        EXPECT_FALSE(study.file.IsOpen());
    }
}

// A failure on a worker that recomputes breaths ends the export as one of the export thread's own:
// told on the GUI thread, the windows enabled, the file closed; the export does not wait for rows
// that will never come.
TEST(ParameterExportThread, AWorkersFailureIsToldAsTheExportsOwn)
{
    TempFolder folder;
    LoadedStudy study(30);
    int made = 0;
    std::mutex madeLock;
    study.file.SetWorkers(
        [&]() -> std::unique_ptr<IBreathReanalysis> {
            std::lock_guard lock(madeLock);
            if (++made > 1)
                throw std::runtime_error("analyses lost");
            return study.Reanalysis();
        },
        3);
    ExportWindows windows;
    ParameterExport exporter(study.writer, windows);
    ASSERT_TRUE(exporter.StartParameterExport(folder / "p.txt"));
    ASSERT_TRUE(windows.RunUntilDone(exporter));
    EXPECT_EQ(windows.messages, std::vector<std::string>{std::string(ParameterExport::kErrorPrefix) + "analyses lost"});
    EXPECT_EQ(windows.enabled, (std::vector<bool>{false, true}));
    EXPECT_FALSE(study.file.IsOpen());
}

// At program exit a running export is stopped between rows and joined; what it hands over after
// that reaches nothing.
TEST(ParameterExportThread, ProgramExitStopsARunningExport)
{
    TempFolder folder;
    LoadedStudy study(60);
    GatedWriter gated(study.writer);
    ExportWindows windows;
    {
        ParameterExport exporter(gated, windows);
        ASSERT_TRUE(exporter.StartParameterExport(folder / "p.txt"));
        gated.WaitAtFirstRow();
    } // never released: the stop request ends the wait and the rows
    windows.RunQueued();
    EXPECT_EQ(windows.enabled, std::vector<bool>{false});
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_FALSE(study.file.IsOpen());
    EXPECT_LT(Lines(FileContents(folder / "p.txt")), 6 + study.Breaths() - 1);
}

// Export Data with both files: the parameters are written in the background while the signal file
// is written on the GUI thread. A study named p.01.vant gives both the final name p.txt: the file
// the export holds cannot be taken by the signal writer, which says so; the parameters file stays whole.
TEST(ParameterExportThread, BothExportsToOneNameLeaveOneWholeFile)
{
    TempFolder folder;
    LoadedStudy study(30);
    GatedWriter gated(study.writer);
    ExportWindows windows;
    ParameterExport exporter(gated, windows);
    SignalTextFile signals;
    std::vector<std::string> messages;

    ExportDataCommand::Hooks hooks;
    hooks.showMessage = [&](const std::string& text) { messages.push_back(text); };
    hooks.runExportChoice = [] { return ExportDataCommand::Choice{true, true, true}; };
    hooks.saveDialog = [](const std::string& dir, const std::string& name) -> std::optional<std::string> {
        return dir + "/" + name;
    };
    hooks.askOverwrite = [] { return ExportDataCommand::Answer::Ok; };
    hooks.startParameterExport = [&](const std::string& name) {
        exporter.StartParameterExport(name);
        gated.WaitAtFirstRow(); // the export holds its file
    };
    hooks.writeSignalFile = [&](const std::string& name) { return signals.WriteSignalFile(name, study.rig.study, 16.0); };
    ExportDataCommand command(hooks);
    command.ToolButton34Click(folder / "p.01.vant", true);
    EXPECT_EQ(messages, std::vector<std::string>{SignalTextFile::kNotCreatedMessage});

    gated.Release();
    ASSERT_TRUE(windows.RunUntilDone(exporter));
    EXPECT_TRUE(windows.messages.empty());
    const std::string text = FileContents(folder / "p.txt");
    EXPECT_EQ(text.substr(0, ParametersTextFile::HeaderText().size()), ParametersTextFile::HeaderText());
    EXPECT_EQ(Lines(text), 6 + study.Breaths() - 1);
}

// Without a name clash both files are written at once, each whole.
TEST(ParameterExportThread, TheSignalFileIsWrittenWhileTheParametersExportRuns)
{
    TempFolder folder;
    LoadedStudy study(30);
    ExportWindows windows;
    ParameterExport exporter(study.writer, windows);
    SignalTextFile signals;
    ASSERT_TRUE(exporter.StartParameterExport(folder / "p01 Parameters.txt"));
    EXPECT_EQ(signals.WriteSignalFile(folder / "p01 Signals.txt", study.rig.study, 16.0),
              SignalTextFile::Outcome::Written);
    ASSERT_TRUE(windows.RunUntilDone(exporter));
    EXPECT_TRUE(windows.messages.empty());
    EXPECT_EQ(Lines(FileContents(folder / "p01 Parameters.txt")), 6 + study.Breaths() - 1);
    EXPECT_EQ(Lines(FileContents(folder / "p01 Signals.txt")),
              7 + int(study.rig.study.GetFlowBuffer()->GetCount()) - 4);
}
