#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "acquisition/FramePipeline.h"
#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "acquisition/ReplayState.h"
#include "acquisition/StudyFileWriter.h"
#include "app/StudyControl.h"

class CampbellAnalysis;
class Capnograph;
class CapnographyAnalysis;
class D2xxDriver;
class LongPauseAnalysis;
class OcclusionAnalysis;
class ParametersExportWriter;
class ParametersTextFile;
class TrendsAnalysis;
class IAcquisitionView;
class ILoadView;
class LoopsAnalysis;
class PtpAnalysis;
class Replayer;
class StressIndexAnalysis;
class TIniFile;
class StudyLoader;
class TLoadThread;
class IFramePipelineView;
class ProcessData;
class StudyData;
class TThreadConnectionManager;
class TThreadMainAcquisition;
class TVantrel;

// Everything behind the main window, in plain C++: the study, the analysis engines, the per-sample
// processing, the one frame parser, the per-frame pipeline and, by program, the study-file writer,
// the monitor link with its worker threads, or the replay encoder. The windows implement the view
// interfaces, show what the engines publish and forward their commands here.
class StudyFileAlerts;

class AppCore final : private MonitorParser::DeviceListener,
                      private StudyFileWriter::Source,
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
        // A panel text that later texts of the panel do not replace until it is released; the
        // last of them is shown then.
        virtual void HoldStatusText(int panel, const std::string& text) = 0;
        virtual void ReleaseStatusText(int panel) = 0;
        virtual void SetCaption(const std::string& caption) = 0;
        // A warning that waits for nobody: one box, whose text the next such warning replaces.
        virtual void ShowNotice(const std::string& caption, const std::string& text) = 0;
    };

    struct Views
    {
        Window& window;
        IFramePipelineView& frames;
        StudyControl::Host& control;
        IAcquisitionView* acquisition = nullptr; // acquisition program only
        ILoadView* load = nullptr;               // review program only
    };

    // settings: the program's settings, read here for the engines' own sections.
    // d2xx: the USB serial bridge driver of the acquisition program (null in the review program).
    AppCore(bool reviewProgram, const TIniFile& settings, Views views, std::unique_ptr<D2xxDriver> d2xx = {});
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

    void ParseMonitorByte(uint8_t byte, double co2) { parser->ParseMonitorByte(byte, co2); }
    int LastMessageValue(int messageId) const { return pipeline->LastMessageValue(messageId); }
    double FlowScale() const { return flowScale.load(std::memory_order_acquire); }
    double PressureScale() const { return pressureScale.load(std::memory_order_acquire); }

    // Review program: the rate of the breath the main window shows (1.0 while none is), the
    // per-minute factor of the pressure-time products and the work of breathing.
    void SetShownBreathRate(double rate) { shownBreathRate.store(rate, std::memory_order_release); }

    bool IsReviewProgram() const { return reviewProgram; }
    StudyData& Study() { return *study; }
    PtpAnalysis& Ptp() { return *ptp; }
    CampbellAnalysis& Campbell() { return *campbell; }
    StressIndexAnalysis& StressIndex() { return *stressIndex; }
    LoopsAnalysis& Loops() { return *loops; }
    CapnographyAnalysis& Capnography() { return *capnography; }
    OcclusionAnalysis& Occlusions() { return *occlusions; }
    LongPauseAnalysis& LongPauses() { return *longPauses; }
    TrendsAnalysis& Trends() { return *trends; }
    // The CO2 sensor (acquisition program with a device driver; else null).
    Capnograph* CO2Sensor() { return capnograph.get(); }
    // Review program: the parameters text file and its writer for the background export.
    ParametersTextFile* ParametersFile() { return parametersFile.get(); }
    ParametersExportWriter* ExportWriter() { return exportWriter.get(); }
    // The CO2-unit setting (0 mmHg, 1 kPa, 2 %; kept as written) and its counts per unit.
    int Co2Unit() const { return co2Unit; }
    double Co2Scale() const;
    ProcessData& Processing() { return *processData; }
    FramePipeline& Pipeline() { return *pipeline; }
    MonitorParser& Parser() { return *parser; }
    StudyControl& Control() { return *control; }
    // The main window's autoStart: Start and the CO2 sensor both follow it.
    void SetAutoStart(int value);
    StudyFileWriter* Writer() { return writer.get(); }
    MonitorLink* Link() { return link.get(); }
    TVantrel* ReplayEncoder() { return replayEncoder.get(); }
    Replayer* Replay() { return replayer.get(); }
    StudyLoader* Loader() { return loader.get(); }

private:
    // MonitorParser::DeviceListener
    void SetMonitorScales(double flowScale, double pressureScale) override;
    void ShowMonitorNotice(const char* text) override;

    // StudyFileWriter::Source
    int GetStudySampleCount() const override;
    int GetProcessedSampleCount() const override;
    double GetFlowScale() const override { return FlowScale(); }
    double GetPressureScale() const override { return PressureScale(); }
    bool IsCapnographOpen() const override;
    StudyData* GetStudy() const override { return study.get(); }

    // StudyControl::Link
    int GetConnectionKind() const override;
    bool IsLinkOpen() const override;
    bool IsLinkLost() const override;
    void MarkStudyDevices() override;
    void StartMonitorReading() override;
    void SetAcquiring(bool on) override;
    void DiscardBufferedInput() override;

    // The scales of the strips' channels for the engines, which compute on the processing thread.
    void SetEngineScales(double flow, double pressure);
    double PerMinuteFactor() const;

    const bool reviewProgram;
    const int co2Unit;
    Views views;
    std::atomic<double> flowScale;
    std::atomic<double> pressureScale;
    std::atomic<double> shownBreathRate{1.0};

    std::unique_ptr<StudyData> study;
    std::unique_ptr<PtpAnalysis> ptp;
    std::unique_ptr<CampbellAnalysis> campbell;
    std::unique_ptr<StressIndexAnalysis> stressIndex;
    std::unique_ptr<LoopsAnalysis> loops;
    std::unique_ptr<CapnographyAnalysis> capnography;
    std::unique_ptr<OcclusionAnalysis> occlusions;
    std::unique_ptr<LongPauseAnalysis> longPauses;
    std::unique_ptr<TrendsAnalysis> trends;
    std::unique_ptr<ProcessData> processData;
    std::unique_ptr<ParametersTextFile> parametersFile;
    std::unique_ptr<ParametersExportWriter> exportWriter;
    std::unique_ptr<StudyFileAlerts> fileAlerts;
    std::unique_ptr<StudyFileWriter> writer;
    ReplayState replayState;
    std::unique_ptr<FramePipeline> pipeline;
    std::unique_ptr<MonitorParser> parser;
    std::unique_ptr<TVantrel> replayEncoder;
    std::unique_ptr<Replayer> replayer;
    std::unique_ptr<StudyLoader> loader;
    std::unique_ptr<TLoadThread> loadThread;
    std::unique_ptr<D2xxDriver> d2xx;
    std::unique_ptr<Capnograph> capnograph;
    std::unique_ptr<MonitorLink> link;
    std::unique_ptr<TThreadMainAcquisition> readingThread;
    std::unique_ptr<TThreadConnectionManager> connectionThread;
    bool readingStarted = false;
    std::unique_ptr<StudyControl> control;
};
