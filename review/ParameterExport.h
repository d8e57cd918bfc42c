#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class TParameterExportThread;

// The background export of the parameters text file. Writing it recomputes every breath of the
// study, so it runs on an export thread while the main window and every analysis window are
// disabled: they read and change what the export recomputes. The draw timer shows the progress
// ("Exporting: 42%"); at the end the windows are enabled again and a failure is reported.
//
// StartParameterExport, ParameterExportDone and the destructor run on the GUI thread; the
// progress is written by the export thread and may be read from any thread.
class ParameterExport
{
public:
    using Progress = std::function<void(int percent)>;
    using Stop = std::function<bool()>;

    struct WriteOutcome
    {
        enum class Kind
        {
            Written,
            // The file could not be created: message is shown as it is, without the error prefix.
            NotCreated,
            // Written in part: message follows kErrorPrefix.
            Failed,
        };
        Kind kind = Kind::Written;
        std::string message;
    };

    // Writes the parameters file; runs on the export thread.
    class Writer
    {
    public:
        virtual ~Writer() = default;
        // Tells the per cent of the rows written; ends early when stop says so (program exit).
        virtual WriteOutcome WriteParametersFile(const std::string& fileName, const Progress& progress,
                                                 const Stop& stop) = 0;
        // Closes the file when an exception left it open.
        virtual void CloseParametersFileIfOpen() = 0;
    };

    // The windows' side of the export; every call on the GUI thread but QueueToGuiThread.
    class View
    {
    public:
        virtual ~View() = default;
        // The main window and every analysis window, which also draw nothing from the analysis
        // results while disabled.
        virtual void SetWindowsEnabled(bool enabled) = 0;
        // Status-bar panel 3.
        virtual void SetExportStatusText(const std::string& text) = 0;
        // A modal message box.
        virtual void ShowExportMessage(const std::string& text) = 0;
        virtual void RequestFullRedraw() = 0;
        // From the export thread: runs call later on the GUI thread and returns at once.
        virtual void QueueToGuiThread(std::function<void()> call) = 0;
    };

    static constexpr const char* kErrorPrefix = "The parameters could not be exported: ";
    static constexpr const char* kUnknownError = "Unknown error while exporting parameters.";
    static constexpr const char* kExportingText = "Exporting: ";

    ParameterExport(Writer& writer, View& view);
    // Waits for a running export (stopping it between rows); its completion is then dropped.
    ~ParameterExport();
    ParameterExport(const ParameterExport&) = delete;
    ParameterExport& operator=(const ParameterExport&) = delete;

    // Starts the export unless one is running; false then.
    bool StartParameterExport(const std::string& fileName);
    // The end of an export, handed over from the export thread: an empty error text for success.
    void ParameterExportDone(const WriteOutcome& outcome);

    bool IsExporting() const { return exporting.load(std::memory_order_acquire); }
    // 0..100; keeps its last value between two exports.
    int ExportProgress() const { return progress.load(std::memory_order_relaxed); }
    // What the draw timer shows in panel 3 while exporting.
    std::string ExportingStatusText() const;

    // Asks a running export to stop and waits for it (program exit).
    void Shutdown();

private:
    friend class TParameterExportThread;
    // Export thread.
    WriteOutcome Write(const std::string& fileName, const Stop& stop);
    void ReportDone(const WriteOutcome& outcome);
    // GUI thread: joins the ending thread, closes a file it left open; the export is then over.
    void EndThread();

    Writer& writer;
    View& view;
    std::atomic<bool> exporting{false};
    std::atomic<int> progress{0};
    std::unique_ptr<TParameterExportThread> thread;
    // Lets a completion that arrives after the destructor do nothing.
    std::shared_ptr<ParameterExport*> self;
};
