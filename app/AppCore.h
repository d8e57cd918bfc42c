#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "acquisition/FramePipeline.h"
#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "acquisition/StudyFileWriter.h"
#include "app/StudyControl.h"

class D2xxDriver;
class IAcquisitionView;
class ILoadView;
class ICampbellAnalysis;
class IPtpAnalysis;
class IStressIndexAnalysis;
class Replayer;
class StudyLoader;
class TLoadThread;
class IFramePipelineView;
class ProcessData;
class StudyData;
class TThreadConnectionManager;
class TThreadMainAcquisition;
class TVantrel;

// Everything behind the main window, in plain C++: the study, the per-sample processing, the one
// frame parser, the per-frame pipeline and, by program, the study-file writer, the monitor link
// with its worker threads, or the replay encoder. The window implements the view interfaces and
// forwards its commands here.
class AppCore final : private MonitorParser::Sink,
                      private StudyFileWriter::Source,
                      private StudyFileWriter::Status,
                      private StudyControl::Link
{
public:
    // What the core hands to the window besides the view interfaces. Called on the thread that
    // parses (reading or loader thread): the window queues it to the GUI thread.
    class Window
    {
    public:
        virtual ~Window() = default;
        // Every device-type announcement: strips and analysis windows take the scales.
        virtual void SetMonitorScales(double flowScale, double pressureScale) = 0;
        virtual void SetStatusText(int panel, const std::string& text) = 0;
    };

    static constexpr const char* kWriteFailed = "Study file write failed: ";

    struct Views
    {
        Window& window;
        IFramePipelineView& frames;
        StudyControl::Host& control;
        IAcquisitionView* acquisition = nullptr; // acquisition program only
        ILoadView* load = nullptr;               // review program only
        // The analysis windows' engines that the per-breath pass hands breaths to; null: none.
        IPtpAnalysis* ptp = nullptr;
        ICampbellAnalysis* campbell = nullptr;
        IStressIndexAnalysis* stressIndex = nullptr;
    };

    // d2xx: the USB serial bridge driver of the acquisition program (null in the review program).
    AppCore(bool reviewProgram, Views views, std::unique_ptr<D2xxDriver> d2xx = {});
    ~AppCore();
    AppCore(const AppCore&) = delete;
    AppCore& operator=(const AppCore&) = delete;

    // The first device search (acquisition program); later passes come from the link watchdog.
    void ResumeDiscovery();
    // Review program: loads a study file or a signal text file on the loader thread. A process
    // loads one study; false when one is loaded or loading already.
    bool OpenStudy(const std::string& path);
    // From the first OpenStudy on: a further study opens in a new instance.
    bool IsStudyOpened() const { return loadThread != nullptr; }
    // Review program: the one entry through which both readers replay a sample.
    void ReplaySample(double flow, double volume, double paw, double pes, double pga, double co2);

    // Stops and joins every worker; the window calls it before any of its children goes away.
    void Shutdown();

    void ParseMonitorByte(uint8_t byte, double co2) { parser.ParseMonitorByte(byte, co2); }
    int LastMessageValue(int messageId) const { return pipeline->LastMessageValue(messageId); }
    double FlowScale() const { return flowScale.load(std::memory_order_acquire); }
    double PressureScale() const { return pressureScale.load(std::memory_order_acquire); }

    bool IsReviewProgram() const { return reviewProgram; }
    StudyData& Study() { return *study; }
    ProcessData& Processing() { return *processData; }
    FramePipeline& Pipeline() { return *pipeline; }
    MonitorParser& Parser() { return parser; }
    StudyControl& Control() { return *control; }
    StudyFileWriter* Writer() { return writer.get(); }
    MonitorLink* Link() { return link.get(); }
    TVantrel* ReplayEncoder() { return replayEncoder.get(); }
    Replayer* Replay() { return replayer.get(); }
    StudyLoader* Loader() { return loader.get(); }

private:
    // MonitorParser::Sink
    void ProcessMonitorFrame(int messageId, int messageValue, int flow, int volume, int paw, int pes, int pga,
                             int co2, int extra) override;
    void SetMonitorScales(double flowScale, double pressureScale) override;
    void ShowMonitorNotice(const char* text) override;

    // StudyFileWriter::Source and Status
    int GetStudySampleCount() const override;
    int GetProcessedSampleCount() const override;
    double GetFlowScale() const override { return FlowScale(); }
    double GetPressureScale() const override { return PressureScale(); }
    bool IsCapnographOpen() const override { return false; }
    StudyData* GetStudy() const override { return study.get(); }
    void StudyFileWriteFailed(const std::string& fileName) override;

    // StudyControl::Link
    int GetConnectionKind() const override;
    bool IsLinkOpen() const override;
    bool IsLinkLost() const override;
    void MarkStudyDevices() override;
    void StartMonitorReading() override;
    void SetAcquiring(bool on) override;
    void PurgeMonitorD2xx() override;

    const bool reviewProgram;
    Views views;
    std::atomic<double> flowScale;
    std::atomic<double> pressureScale;

    std::unique_ptr<StudyData> study;
    std::unique_ptr<ProcessData> processData;
    MonitorParser parser;
    std::unique_ptr<StudyFileWriter> writer;
    std::unique_ptr<FramePipeline> pipeline;
    std::unique_ptr<TVantrel> replayEncoder;
    std::unique_ptr<Replayer> replayer;
    std::unique_ptr<StudyLoader> loader;
    std::unique_ptr<TLoadThread> loadThread;
    std::unique_ptr<D2xxDriver> d2xx;
    std::unique_ptr<MonitorLink> link;
    std::unique_ptr<TThreadMainAcquisition> readingThread;
    std::unique_ptr<TThreadConnectionManager> connectionThread;
    bool readingStarted = false;
    std::unique_ptr<StudyControl> control;
};
