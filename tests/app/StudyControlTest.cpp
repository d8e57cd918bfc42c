/*
 * Tests StudyControl, the start, pause and stop logic of a study. FakeHost takes the place of both
 * the window and the device link and records every button state, caption, message and call. Stack
 * wires a real study, processing data, study file writer, frame pipeline and parser, so frames
 * pushed during a test reach a real study file. The fixture fixes the clock through a lambda
 * returning when, which keeps file names predictable; tests move when forward to get a new name.
 * Files() waits for the writer's thread before listing the folder, and TestStudyReader then checks
 * a file's header sample count and packs.
 */
#include "app/StudyControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/FramePipeline.h"
#include "acquisition/IFramePipelineView.h"
#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "acquisition/StudyFileWriter.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "tests/fixtures/NullFrameView.h"
#include "tests/fixtures/TestStudyReader.h"

namespace {

using Button = StudyControl::Button;

struct FakeHost : StudyControl::Host, StudyControl::Link
{
    // Starts with only Start enabled and the Start hint, the state tests expect again after a Stop
    // or a refused Start.
    std::map<Button, bool> enabled{{Button::Start, true}, {Button::Stop, false}, {Button::Pause, false}};
    std::string hint = "Start";
    std::string caption;
    std::string captionDuringWarning;
    std::vector<std::string> messages;
    std::map<int, std::string> status;
    // Returned unchanged by every dialog call, whether shown or not; the fixture fills it in.
    StudyControl::SaveStudyAnswer answer;
    int dialogsShown = 0;
    int redraws = 0;
    int stripResets = 0;
    int windowResets = 0;
    int readerStarts = 0;
    int discards = 0;
    bool discardedWhileAcquiring = false;
    int capnographStarts = 0;
    bool frozen = false;
    bool acquiring = false;
    bool drawingSuspended = false;
    int connectionKind = kMonitorSerial;
    bool linkOpen = true;
    bool linkLost = false;

    void SetButtonEnabled(Button b, bool on) override { enabled[b] = on; }
    void SetStartHint(const std::string& h) override { hint = h; }
    void BringStartToFront() override {}
    void SetCaption(const std::string& c) override { caption = c; }
    void SetStatusText(int panel, const std::string& t) override { status[panel] = t; }
    void ShowInformation(const std::string& t) override { messages.push_back("info: " + t); }
    // Runs inside ShowWarning after that moment's caption is copied, so a test can act while the
    // warning box is up, as a shutdown there does.
    std::function<void()> duringWarning;
    void ShowWarning(const std::string& c, const std::string& t) override
    {
        messages.push_back(c + ": " + t);
        captionDuringWarning = caption;
        if (duringWarning)
            duringWarning();
    }
    StudyControl::SaveStudyAnswer RunSaveStudyDialog(bool show) override
    {
        // Only dialogs actually shown are counted.
        dialogsShown += show ? 1 : 0;
        return answer;
    }
    void RequestFullRedraw() override { ++redraws; }
    void SetDrawingSuspended(bool s) override { drawingSuspended = s; }
    void ResetStrips() override { ++stripResets; }
    void ResetAnalysisWindows() override { ++windowResets; }
    void SetAnalysisFrozen(bool f) override { frozen = f; }
    // The first Start's CO2-module dialog is modal: the main window's keys still reach Stop there.
    std::function<void()> duringCapnographStart;
    void StartCapnograph() override
    {
        ++capnographStarts;
        if (duringCapnographStart)
            duringCapnographStart();
    }
    int GetConnectionKind() const override { return connectionKind; }
    bool IsLinkOpen() const override { return linkOpen; }
    bool IsLinkLost() const override { return linkLost; }
    void MarkStudyDevices() override {}
    void StartMonitorReading() override { ++readerStarts; }
    void SetAcquiring(bool on) override { acquiring = on; }
    void DiscardBufferedInput() override
    {
        ++discards;
        // Records whether acquisition was already on at a discard; the discard test requires this
        // to stay false.
        discardedWhileAcquiring = discardedWhileAcquiring || acquiring;
    }
};

// Members are built in declaration order and depend on it. processData takes the study's live
// signals, the writer reads through this object, and the pipeline is handed the writer. Moving
// study or writer below their users would hand out unconstructed objects.
struct Stack : StudyFileWriter::Source, StudyFileWriter::Status, MonitorParser::Sink
{
    StudyData study;
    ProcessData processData{nullptr, nullptr, nullptr, nullptr, nullptr, study.GetLiveSignals()};
    NullFrameView view;
    StudyFileWriter writer{*this, *this};
    FramePipeline pipeline{FramePipeline::Program::Acquisition, study, processData, view, &writer, nullptr};
    MonitorParser parser{*this};
    std::vector<std::string> failures;

    int GetStudySampleCount() const override { return pipeline.GetSampleCount(); }
    int GetProcessedSampleCount() const override { return static_cast<int>(processData.GetSampleCount()); }
    int LastMessageValue(int id) const override { return pipeline.LastMessageValue(id); }
    // Fixed scales of 16 for the file writer.
    double GetFlowScale() const override { return 16; }
    double GetPressureScale() const override { return 16; }
    bool IsCapnographOpen() const override { return false; }
    StudyData* GetStudy() const override { return const_cast<StudyData*>(&study); }
    // Each failed study file write is kept by name.
    void StudyFileWriteFailed(const std::string& name) override { failures.push_back(name); }
    void ProcessMonitorFrame(int id, int value, int flow, int volume, int paw, int pes, int pga, int co2,
                             int extra) override
    {
        pipeline.ProcessMonitorFrame(id, value, flow, volume, paw, pes, pga, co2, extra);
    }
    void SetMonitorScales(double, double) override {}
    void ShowMonitorNotice(const char*) override {}

    void Samples(int n)
    {
        // Every frame carries id 26 with a value of 1 for the first 100 of every 256 frames and 0
        // for the rest. The frames have fixed channel values and a volume that counts up with i.
        // Each call adds n samples to the pipeline and, through it, to the study file.
        for (int i = 0; i < n; ++i)
            pipeline.ProcessMonitorFrame(26, i % 256 < 100 ? 1 : 0, 100, i, 80, 16, 32, 500, 0);
    }
};

struct StudyControlTest : ::testing::Test
{
    // One folder per process and test name, so tests and parallel runs never share files; the
    // destructor removes it.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("studycontrol-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    FakeHost host;
    Stack stack;
    // 5 March 2024, 14:07:09 local time.
    std::time_t when = [] {
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 14;
        t.tm_min = 7;
        t.tm_sec = 9;
        t.tm_isdst = -1;
        return std::mktime(&t);
    }();
    // The last argument is the clock. The lambda reads when each time it runs, so a test can
    // advance when to give the next study a new timestamp.
    StudyControl control{host, host, stack.study, stack.processData, stack.pipeline, stack.parser,
                         &stack.writer, false,       [this] { return when; }};

    StudyControlTest()
    {
        std::filesystem::create_directories(folder);
        // Default answer: confirmed, saved, patient Doe, into the test folder.
        host.answer = {true, true, "Doe", folder.string()};
    }
    ~StudyControlTest() override { std::filesystem::remove_all(folder); }

    // The study files, once the writer's thread has written what it was handed.
    std::vector<std::filesystem::path> Files()
    {
        // The writer works on its own thread; listing before it finishes could miss a file or read
        // it half written.
        stack.writer.WaitWritten();
        std::vector<std::filesystem::path> files;
        for (auto& e : std::filesystem::directory_iterator(folder))
            files.push_back(e.path());
        return files;
    }
};

TEST_F(StudyControlTest, TimestampAndStudyFileName)
{
    // The timestamp is two-digit year, month and day, a dash, then hour, minute and second. The
    // base path is the folder, the patient name, a space and the timestamp, and the file adds
    // .vant.
    EXPECT_EQ(StudyControl::FormatTimestamp(when), "24_03_05-14_07_09");
    control.Start();
    EXPECT_EQ(control.GetStudyBasePath(), folder.string() + "/Doe 24_03_05-14_07_09");
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(Files()[0].filename(), "Doe 24_03_05-14_07_09.vant");
    EXPECT_EQ(host.caption, "Vantoria");
    EXPECT_TRUE(host.messages.empty());
}

// Ctrl+Space while the CO2-module dialog of the first Start is open stops the study: the buttons
// stay as Stop leaves them.
TEST_F(StudyControlTest, AStopWhileTheCo2SensorStartsLeavesTheButtonsOfAStoppedStudy)
{
    // The stop arrives while Start is still inside StartCapnograph; on return Start must not turn
    // acquisition on or set the recording buttons.
    host.duringCapnographStart = [&] { control.ToggleAcquisition(true); };
    control.Start();
    EXPECT_FALSE(control.IsRecording());
    EXPECT_FALSE(host.acquiring);
    EXPECT_TRUE(host.enabled[Button::Start]);
    EXPECT_FALSE(host.enabled[Button::Stop]);
    EXPECT_FALSE(host.enabled[Button::Pause]);
}

TEST_F(StudyControlTest, SavedRecordingStopsWithSampleCountAndButtons)
{
    // A confirmed, saved Start shows the dialog once, starts the reader and the CO2 module, and
    // resets the analysis windows. It leaves only Stop and Pause enabled.
    control.Start();
    EXPECT_TRUE(control.IsRecording());
    EXPECT_TRUE(host.acquiring);
    EXPECT_EQ(host.dialogsShown, 1);
    EXPECT_EQ(host.readerStarts, 1);
    EXPECT_EQ(host.capnographStarts, 1);
    EXPECT_EQ(host.windowResets, 1);
    EXPECT_FALSE(host.enabled[Button::Start]);
    EXPECT_TRUE(host.enabled[Button::Stop]);
    EXPECT_TRUE(host.enabled[Button::Pause]);

    // The header's count must match what the processing saw, the 130 frames pushed.
    stack.Samples(130);
    control.Stop();
    EXPECT_FALSE(control.IsRecording());
    EXPECT_FALSE(host.acquiring);
    EXPECT_TRUE(host.enabled[Button::Start]);
    EXPECT_FALSE(host.enabled[Button::Stop]);
    EXPECT_FALSE(host.enabled[Button::Pause]);
    EXPECT_EQ(host.status[3], "");
    EXPECT_FALSE(stack.writer.IsStudyFileOpen());

    ASSERT_EQ(Files().size(), 1u);
    TestStudyReader file(TestStudyReader::LoadFile(Files()[0].string()));
    EXPECT_EQ(file.header.sampleCount, stack.processData.GetSampleCount());
    EXPECT_EQ(file.header.sampleCount, 130u);
}

TEST_F(StudyControlTest, NotSavedWarnsAndMarksCaption)
{
    host.answer.saveStudy = false;
    // The marked caption left over here shows that Start clears it before the warning and sets it
    // again after the box closes.
    host.caption = "Vantoria (STUDY NOT BEING RECORDED)"; // left by an earlier study
    control.Start();
    EXPECT_TRUE(control.IsRecording());
    EXPECT_TRUE(Files().empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Warning: The study will not be saved.");
    EXPECT_EQ(host.captionDuringWarning, "Vantoria");
    EXPECT_EQ(host.caption, "Vantoria (STUDY NOT BEING RECORDED)");
}

// A quit while the not-saved warning is up: the box is ended and the program shuts down under it.
TEST_F(StudyControlTest, QuitDuringTheWarningStartsNothing)
{
    host.answer.saveStudy = false;
    // Shutdown runs from inside ShowWarning; Start must notice on return and start neither the
    // reader nor the CO2 module.
    host.duringWarning = [this] { control.Shutdown(); };
    control.Start();
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(control.IsRecording());
    EXPECT_EQ(host.readerStarts, 0);
    EXPECT_EQ(host.capnographStarts, 0);
    EXPECT_FALSE(host.acquiring);
    EXPECT_TRUE(host.enabled[Button::Start]);
}

TEST_F(StudyControlTest, CancelledDialogStartsNothing)
{
    // A cancelled dialog leaves no file and no message.
    host.answer.confirmed = false;
    control.Start();
    EXPECT_FALSE(control.IsRecording());
    EXPECT_FALSE(host.acquiring);
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(StudyControlTest, UnwritableFolderRunsUnsavedWithMessage)
{
    // With two missing folder levels the file cannot be created, yet recording goes on unsaved.
    // The warning names the file, and the caption is marked.
    host.answer.saveFolder = (folder / "missing" / "deeper").string();
    control.Start();
    EXPECT_TRUE(control.IsRecording());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("Doe 24_03_05-14_07_09.vant"), std::string::npos);
    EXPECT_EQ(host.caption, "Vantoria (STUDY NOT BEING RECORDED)");
    EXPECT_FALSE(stack.writer.IsStudyFileOpen());
}

// Whatever already has the study's name, a file or a link planted there, stays as it is; the new
// study is recorded beside it, as "name (2).vant".
TEST_F(StudyControlTest, NothingOfTheStudysNameIsFollowedOrTruncated)
{
    const std::filesystem::path outside = folder / "outside";
    std::filesystem::create_directories(outside);
    const std::filesystem::path study = folder / "Doe 24_03_05-14_07_09.vant";
    const std::filesystem::path beside = folder / "Doe 24_03_05-14_07_09 (2).vant";
    struct Case
    {
        const char* name;
        std::function<void()> plant;
        std::filesystem::path untouched; // with the text "kept"
    };
    const auto write = [](const std::filesystem::path& p) { std::ofstream(p) << "kept"; };
    // Three things are planted under the study's name: a regular file, a link to an existing file
    // outside the folder, and a link to nothing. Each time Start opens a new file beside them
    // without a warning, and the planted target keeps its text.
    const Case cases[] = {
        {"an earlier study", [&] { write(study); }, study},
        {"a link to a file elsewhere",
         [&] {
             write(outside / "victim");
             std::filesystem::create_symlink(outside / "victim", study);
         },
         outside / "victim"},
        {"a link to nothing yet", [&] { std::filesystem::create_symlink(outside / "created", study); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // std::filesystem::remove deletes a link itself, not its target, so each case starts with
        // neither name present. when is not advanced, so every case collides with the same name.
        std::filesystem::remove(study);
        std::filesystem::remove(beside);
        c.plant();
        host.messages.clear();
        control.Start();
        EXPECT_TRUE(control.IsRecording());
        EXPECT_TRUE(stack.writer.IsStudyFileOpen());
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.caption, "Vantoria");
        stack.Samples(130);
        control.Stop();
        // Called only to wait for the writer before the file beside is read.
        Files();
        EXPECT_EQ(TestStudyReader(TestStudyReader::LoadFile(beside.string())).header.sampleCount, 130u);
        if (!c.untouched.empty()) {
            std::ifstream in(c.untouched);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept");
        }
        // Opening must not have created the dangling link's target.
        EXPECT_FALSE(std::filesystem::exists(outside / "created"));
    }
}

// The warning says why the file could not be created, in the system's words.
TEST_F(StudyControlTest, FileThatCannotBeCreatedIsToldWithTheReason)
{
    const std::filesystem::path study = folder / "Doe 24_03_05-14_07_09.vant";
    const std::filesystem::path readOnly = folder / "read-only";
    struct Case
    {
        const char* name;
        std::string saveFolder;
        std::function<void()> prepare;
        int error;
    };
    // Each case names the system error the warning must quote through strerror. The message joins
    // the file name, that text, a CRLF and the not-saved line.
    std::vector<Case> cases = {
        {"no folder", (folder / "missing").string(), [] {}, ENOENT},
    };
    // The superuser writes into any folder.
    if (::geteuid() != 0)
        cases.push_back({"read-only folder", readOnly.string(),
                         [&] {
                             std::filesystem::create_directory(readOnly);
                             std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read |
                                                                        std::filesystem::perms::owner_exec);
                         },
                         EACCES});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        host.answer.saveFolder = c.saveFolder;
        c.prepare();
        control.Start();
        EXPECT_TRUE(control.IsRecording());
        ASSERT_EQ(host.messages.size(), 1u);
        const std::string fileName = c.saveFolder + "/Doe 24_03_05-14_07_09.vant";
        EXPECT_EQ(host.messages[0], "Warning: The study file \"" + fileName + "\" could not be created: " +
                                        std::strerror(c.error) + ".\r\nThe study will not be saved.");
        // Stop ends each case so the next Start begins from idle.
        control.Stop();
    }
    std::error_code ignored; // made only when not the superuser
    // Owner rights are given back so the destructor's remove_all can empty the folder. The
    // error_code overload does not throw when the folder was never made.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ignored);
}

// Start throws away what the link buffered before it, on either kind of link, before the first
// sample of the study is let through.
TEST_F(StudyControlTest, StartDiscardsWhatTheLinkBufferedBeforeAcquiring)
{
    // Both link kinds must discard exactly once, and before SetAcquiring turns acquisition on.
    for (int kind : {kMonitorSerial, kMonitorD2xx}) {
        SCOPED_TRACE(kind);
        host.connectionKind = kind;
        host.discards = 0;
        control.Start();
        EXPECT_EQ(host.discards, 1);
        EXPECT_FALSE(host.discardedWhileAcquiring);
        EXPECT_TRUE(host.acquiring);
        control.Stop();
        // A new second for the next study's name.
        when += 1;
    }
}

TEST_F(StudyControlTest, PatientNameCannotLeaveTheFolder)
{
    // Names with parent references, a separator or a leading dot. All three studies start at the
    // same clock time, yet they must land as separate files directly in the test folder.
    for (const char* name : {"../../escape", "a/b", ".hidden"}) {
        host.answer.patientName = name;
        control.Start();
        control.Stop();
    }
    EXPECT_EQ(Files().size(), 3u);
    for (auto& f : Files())
        EXPECT_EQ(f.parent_path(), folder);
}

TEST_F(StudyControlTest, AutoStartSkipsDialogAndAlwaysSaves)
{
    // Auto start value 1 skips the dialog and saves even though the answer declines both. The
    // second control, set to 7 and built without a clock, does not start.
    control.SetAutoStart(1);
    host.answer.confirmed = false;
    host.answer.saveStudy = false;
    control.AutoStartIfConfigured();
    EXPECT_EQ(host.dialogsShown, 0);
    EXPECT_TRUE(control.IsRecording());
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_TRUE(host.messages.empty());

    StudyControl other{host, host, stack.study, stack.processData, stack.pipeline, stack.parser, &stack.writer, false};
    other.SetAutoStart(7);
    other.AutoStartIfConfigured();
    EXPECT_FALSE(other.IsRecording());
}

TEST_F(StudyControlTest, NoMonitorOnlyInforms)
{
    // With no monitor, Start only informs and never opens the dialog.
    host.connectionKind = kNoMonitor;
    control.Start();
    EXPECT_EQ(host.messages, std::vector<std::string>{"info: No Vantrel device connected."});
    EXPECT_EQ(host.dialogsShown, 0);
    EXPECT_FALSE(control.IsRecording());
}

TEST_F(StudyControlTest, SpaceKeyCycle)
{
    // Space alone goes Start, Pause, then resume; Ctrl+Space stops a running study and starts an
    // idle one.
    control.ToggleAcquisition(false); // Start
    EXPECT_TRUE(control.IsRecording());
    control.ToggleAcquisition(false); // Pause
    EXPECT_EQ(control.GetPaused(), 1);
    // A pause shows the Resume hint, freezes analysis and swaps which of Start and Pause is
    // enabled. Resuming undoes all three and keeps the same file.
    EXPECT_EQ(host.hint, "Resume");
    EXPECT_TRUE(host.frozen);
    EXPECT_TRUE(host.enabled[Button::Start]);
    EXPECT_FALSE(host.enabled[Button::Pause]);
    control.ToggleAcquisition(false); // Start resumes
    EXPECT_EQ(control.GetPaused(), 0);
    EXPECT_EQ(host.hint, "Start");
    EXPECT_FALSE(host.frozen);
    EXPECT_TRUE(host.enabled[Button::Pause]);
    EXPECT_FALSE(host.enabled[Button::Start]);
    EXPECT_EQ(Files().size(), 1u) << "resuming must not start a new file";
    control.ToggleAcquisition(true); // Ctrl+Space: Stop
    EXPECT_FALSE(control.IsRecording());
    control.ToggleAcquisition(true); // Ctrl+Space while idle: Start
    EXPECT_TRUE(control.IsRecording());
}

TEST_F(StudyControlTest, PauseKeepsRecordingSamples)
{
    // Frames pushed while paused still count: 64 before and 66 after the pause make 130 in the
    // header.
    control.Start();
    stack.Samples(64);
    control.Pause();
    stack.Samples(66);
    control.Stop();
    EXPECT_EQ(host.hint, "Start");
    TestStudyReader file(TestStudyReader::LoadFile(Files()[0].string()));
    EXPECT_EQ(file.header.sampleCount, 130u);
}

TEST_F(StudyControlTest, SecondStartBeginsAtPackZero)
{
    control.Start();
    stack.Samples(200);
    control.Stop();
    // Five seconds later gives the second study a distinct name that sorts after the first.
    when += 5;
    control.Start();
    // A new Start clears the pipeline's count and the breaths, and the second file's packs are
    // numbered from 0 again.
    EXPECT_EQ(stack.pipeline.GetSampleCount(), 0);
    EXPECT_EQ(stack.study.GetFirstBreath(), nullptr);
    stack.Samples(70);
    control.Stop();
    ASSERT_EQ(Files().size(), 2u);
    auto files = Files();
    std::sort(files.begin(), files.end());
    TestStudyReader second(TestStudyReader::LoadFile(files[1].string()));
    ASSERT_FALSE(second.packs.empty());
    EXPECT_EQ(second.packs[0].number, 0u);
    EXPECT_EQ(second.header.sampleCount, 70u);
}

TEST_F(StudyControlTest, StopWithLinkClosedOnlyClosesFile)
{
    // With the link closed, Stop closes the study file with its 10 samples but leaves recording on
    // and Stop enabled.
    control.Start();
    stack.Samples(10);
    host.linkOpen = false;
    control.Stop();
    EXPECT_FALSE(stack.writer.IsStudyFileOpen());
    EXPECT_TRUE(control.IsRecording());
    EXPECT_TRUE(host.enabled[Button::Stop]);
    TestStudyReader file(TestStudyReader::LoadFile(Files()[0].string()));
    EXPECT_EQ(file.header.sampleCount, 10u);
}

TEST_F(StudyControlTest, EnableStartButtonOnlyWhenIdleOrPaused)
{
    // EnableStartButton enables Start only while paused; while recording it leaves Start disabled.
    control.Start();
    host.enabled[Button::Start] = false;
    control.EnableStartButton();
    EXPECT_FALSE(host.enabled[Button::Start]);
    control.Pause();
    host.enabled[Button::Start] = false;
    control.EnableStartButton();
    EXPECT_TRUE(host.enabled[Button::Start]);
}

} // namespace
