#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

class FramePipeline;
class MonitorParser;
class ProcessData;
class StudyData;
class StudyFileWriter;

// Start, Stop and Pause of a recording and the Space-key choice between them. Plain C++: the main
// window implements Host and forwards its button, key and menu handlers here. Everything runs on
// the GUI thread; the flags that the reading thread looks at are atomic.
class StudyControl
{
public:
    enum class Button { Start, Stop, Pause };

    struct SaveStudyAnswer
    {
        bool confirmed = false;
        bool saveStudy = false;
        std::string patientName;
        std::string saveFolder;
    };

    class Host
    {
    public:
        virtual ~Host() = default;
        // Window.
        virtual void SetButtonEnabled(Button button, bool enabled) = 0;
        virtual void SetStartHint(const std::string& hint) = 0;
        virtual void BringStartToFront() = 0;
        virtual void SetCaption(const std::string& caption) = 0;
        virtual void SetStatusText(int panel, const std::string& text) = 0;
        virtual void ShowInformation(const std::string& text) = 0;
        virtual void ShowWarning(const std::string& caption, const std::string& text) = 0;
        // The save-study dialog, shown modally unless show is false (autoStart: its current values).
        virtual SaveStudyAnswer RunSaveStudyDialog(bool show) = 0;
        virtual void RequestFullRedraw() = 0;
        virtual void SetDrawingSuspended(bool suspended) = 0;
        // Every strip's reset and the loops tick counter.
        virtual void ResetStrips() = 0;
        // Occlusion, long-pause, pressure-time-product and Campbell windows, and the capnography and
        // stress-index windows, which keep a breath pointer or count on the study's sample counter.
        virtual void ResetAnalysisWindows() = 0;
        // Pressure-time-product, Campbell, capnography and stress-index windows keep computing but
        // leave what they show while frozen.
        virtual void SetAnalysisFrozen(bool frozen) = 0;
        // Starts the CO2 sensor and sets its running flag.
        virtual void StartCapnograph() = 0;
    };

    // The monitor link and its reading thread as Start and Stop see them.
    class Link
    {
    public:
        virtual ~Link() = default;
        virtual int GetConnectionKind() const = 0;
        virtual bool IsLinkOpen() const = 0;
        virtual bool IsLinkLost() const = 0;
        virtual void MarkStudyDevices() = 0;
        virtual void StartMonitorReading() = 0;
        virtual void SetAcquiring(bool on) = 0;
        // What the link buffered before now is not parsed.
        virtual void DiscardBufferedInput() = 0;
    };

    static constexpr const char* kNoDevice = "No Vantrel device connected.";
    static constexpr const char* kNotSaved = "The study will not be saved.";
    static constexpr const char* kNotRecordedMark = " (STUDY NOT BEING RECORDED)";

    using Clock = std::function<std::time_t()>;

    StudyControl(Host& host, Link& link, StudyData& study, ProcessData& processData, FramePipeline& pipeline,
                 MonitorParser& parser, StudyFileWriter* writer, bool reviewProgram, Clock clock = {});

    void Start();  // Start button, Space key, autoStart
    void Stop();   // Stop button
    void Pause();  // Pause button: pauses, or resumes when paused
    void ToggleAcquisition(bool ctrl);
    void EnableStartButton();
    void AutoStartIfConfigured();
    void ResetAcquisition(uint32_t startOffset);
    void ClearBreaths();
    void AppendStudyComment(const std::string& text);
    // The program ends: Start does nothing from now on, also one that is waiting in its dialog.
    void Shutdown() { shutDown = true; }

    void SetAutoStart(int value) { autoStart = value; }
    int GetAutoStart() const { return autoStart; }
    bool IsRecording() const { return recording.load(std::memory_order_acquire); }
    int GetPaused() const { return paused.load(std::memory_order_acquire); }
    const std::string& GetPatientName() const { return patientName; }
    const std::string& GetSaveFolder() const { return saveFolder; }
    const std::string& GetStudyBasePath() const { return studyBasePath; }
    const std::string& GetTimestamp() const { return timestamp; }

    // "yy_mm_dd-hh_nn_ss" of a local time.
    static std::string FormatTimestamp(std::time_t when);

private:
    std::string ProgramCaption() const;

    Host& host;
    Link& link;
    StudyData& study;
    ProcessData& processData;
    FramePipeline& pipeline;
    MonitorParser& parser;
    StudyFileWriter* writer; // null in the review program: it writes no study files
    bool reviewProgram;
    Clock clock;

    int autoStart = 0;
    bool shutDown = false;
    std::atomic<bool> recording{false};
    std::atomic<int> paused{0};
    std::string patientName;
    std::string saveFolder;
    std::string studyBasePath;
    std::string timestamp;
};
