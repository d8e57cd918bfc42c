/*
 * Builds the core of either the acquisition or the review program and tears it down. The study
 * buffer, analysis engines, per-sample processing, frame parser and frame pipeline are always
 * made. The review program adds a replay encoder, a replayer, a loader when a load view exists,
 * and a parameters export with reanalysis workers. The acquisition program, given a driver and an
 * acquisition view, adds a CO2 sensor, a monitor link and its two worker threads. The core also
 * acts as device listener, study-file source and study-control link, forwarding those calls to the
 * link, pipeline and processing.
 */
#include "app/AppCore.h"

#include "acquisition/AcquisitionSettings.h"
#include "acquisition/DeviceType.h"
#include "acquisition/IAcquisitionView.h"
#include "acquisition/TThreadConnectionManager.h"
#include "acquisition/TThreadMainAcquisition.h"
#include "acquisition/TVantrel.h"
#include "acquisition/Capnograph.h"
#include "analysis/CampbellAnalysis.h"
#include "analysis/CapnographyAnalysis.h"
#include "analysis/LongPauseAnalysis.h"
#include "analysis/OcclusionAnalysis.h"
#include "analysis/TrendsAnalysis.h"
#include "app/MainSettings.h"
#include "app/ParametersExportWriter.h"
#include "app/ParametersTextFile.h"
#include "app/StatusPanels.h"
#include "app/StudyFileAlerts.h"
#include "analysis/LoopsAnalysis.h"
#include "analysis/PtpAnalysis.h"
#include "analysis/ReanalysisEngines.h"
#include "analysis/StressIndexAnalysis.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "platform/D2xxDriver.h"
#include "platform/IniFile.h"
#include "platform/TThread.h"
#include "review/Replayer.h"
#include "review/StudyLoader.h"
#include "review/TLoadThread.h"

// Members initialize in the header's declaration order, not this list's: co2Unit is set before
// Co2Scale() reads it, and study exists before the engines and processing take it.
AppCore::AppCore(bool reviewProgram_, const TIniFile& settings, Views views_, std::unique_ptr<D2xxDriver> d2xx_)
    : reviewProgram(reviewProgram_), co2Unit(AcquisitionSettings::ReadCo2Unit(settings)), views(views_),
      flowScale(DeviceType::kInitialFlowScale),
      pressureScale(DeviceType::kInitialPressureScale),
      // A reviewed study is held whole; a live one keeps its newest samples.
      study(std::make_unique<StudyData>(nullptr, reviewProgram_ ? TDataBuffer::kWholeStudyCapacity
                                                                : TDataBuffer::kCapacity)),
      // The per-minute factor is asked on the processing thread.
      ptp(std::make_unique<PtpAnalysis>([this] { return PerMinuteFactor(); })),
      campbell(std::make_unique<CampbellAnalysis>([this] { return PerMinuteFactor(); })),
      stressIndex(std::make_unique<StressIndexAnalysis>(settings.ReadInteger("StressIndex", "enableTranspSI", 0) != 0)),
      loops(std::make_unique<LoopsAnalysis>(settings)),
      capnography(std::make_unique<CapnographyAnalysis>(study.get(), Co2Scale())),
      occlusions(std::make_unique<OcclusionAnalysis>(*study)),
      longPauses(std::make_unique<LongPauseAnalysis>(*study, reviewProgram_)),
      trends(std::make_unique<TrendsAnalysis>()),
      processData(std::make_unique<ProcessData>(ptp.get(), campbell.get(), stressIndex.get(), capnography.get(),
                                                occlusions.get(), study->GetLiveSignals(), reviewProgram_)),
      d2xx(std::move(d2xx_))
{
    // Only the acquisition program records, so in the review program writer stays null and the
    // pipeline and control receive a null writer.
    if (!reviewProgram) {
        fileAlerts = std::make_unique<StudyFileAlerts>(views.window);
        writer = std::make_unique<StudyFileWriter>(static_cast<StudyFileWriter::Source&>(*this), *fileAlerts);
    }
    // replayState is passed only in the review program; the acquisition pipeline gets null.
    pipeline = std::make_unique<FramePipeline>(
        reviewProgram ? FramePipeline::Program::Review : FramePipeline::Program::Acquisition, *study, *processData,
        views.frames, writer.get(), reviewProgram ? &replayState : nullptr);
    // Every good frame goes straight to the pipeline; only what the parser learns of the device
    // comes here.
    parser = std::make_unique<MonitorParser>(*pipeline, static_cast<MonitorParser::DeviceListener&>(*this));
    if (reviewProgram) {
        // The loops show the breath the main window shows, read from the study.
        loops->UseStudySignals(*study->GetLiveSignals());
        // The encoder is reset before the replayer is built on it.
        replayEncoder = std::make_unique<TVantrel>();
        replayEncoder->Reset();
        replayer = std::make_unique<Replayer>(*parser, *replayEncoder, replayState);
        // Without a load view no loader is made, and OpenStudy then always returns false.
        if (views.load)
            loader = std::make_unique<StudyLoader>(*replayer, *study, *processData, *pipeline, *views.load);
        parametersFile = std::make_unique<ParametersTextFile>(*study, *processData, capnography.get());
        // Every breath is recomputed for the export: on one worker per processor, as many as the
        // rows need and the pool takes.
        parametersFile->SetWorkers(
            [this]() -> std::unique_ptr<IBreathReanalysis> {
                // Each call makes a fresh set of engines built after the shared ones, so workers
                // do not share engine state with the processing thread.
                return std::make_unique<ReanalysisEngines>(
                    ReanalysisEngines::Like{ptp.get(), campbell.get(), stressIndex.get(), capnography.get()},
                    *processData);
            },
            TThread::AvailableProcessors());
        // The lambdas read the pressure scale and CO2 unit when the export runs, not now.
        exportWriter = std::make_unique<ParametersExportWriter>(
            *parametersFile, [this] { return PressureScale(); }, [this] { return co2Unit; });
    } else {
        // Without a driver or an acquisition view, no sensor, link or threads exist, which is why
        // every forwarding method below tests for null.
        if (d2xx && views.acquisition) {
            Capnograph::Options co2;
            co2.co2Scale = Co2Scale();
            co2.autoStart = AcquisitionSettings::ReadAutoStart(settings) == 1;
            co2.settingsFileName = settings.FileName();
            // link and control are created after the sensor, so both hooks test for null in case
            // they run before then.
            co2.monitorPortPath = [this] { return link ? link->MonitorPortPath() : std::string(); };
            co2.studyRunning = [this] { return control && control->IsRecording(); };
            capnograph = std::make_unique<Capnograph>(*views.acquisition, co2);
            MonitorLink::Hooks hooks;
            hooks.resetElapsedTime = [this] { pipeline->ResetElapsedTime(); };
            hooks.capnographPortOpen = [this] { return capnograph->CheckCapnographPort(); };
            hooks.searchCapnograph = [this](LinkWait& wait) { capnograph->SearchCapnograph(wait); };
            hooks.latestCo2 = [this] { return capnograph->LatestCo2(); };
            link = std::make_unique<MonitorLink>(*d2xx, *parser, *views.acquisition, hooks);
            // Both threads are built here but not started: reading starts in StartMonitorReading
            // and discovery in ResumeDiscovery.
            readingThread = std::make_unique<TThreadMainAcquisition>(*link);
            connectionThread = std::make_unique<TThreadConnectionManager>(*link);
        }
    }
    // Control is made last because it references nearly every part built above.
    control = std::make_unique<StudyControl>(views.control, static_cast<StudyControl::Link&>(*this), *study,
                                             *processData, *pipeline, *parser, writer.get(), reviewProgram);
}

// Runs Shutdown even if the window never called it.
AppCore::~AppCore() { Shutdown(); }

void AppCore::SetAutoStart(int value)
{
    control->SetAutoStart(value);
    if (capnograph)
        capnograph->SetAutoStart(value == 1);
}

void AppCore::ResumeDiscovery()
{
    if (connectionThread)
        connectionThread->Resume();
}

bool AppCore::OpenStudy(const std::string& path)
{
    // loadThread is never cleared here, so after the first successful call every later call
    // returns false.
    if (!loader || loadThread)
        return false;
    // A loaded study is replayed at the scales it was stored with.
    replayer->SetScales(Replayer::kLoadedStudyScale, Replayer::kLoadedStudyScale);
    // The engines take the same scales as the replayer, so analysis matches the replayed samples.
    SetEngineScales(Replayer::kLoadedStudyScale, Replayer::kLoadedStudyScale);
    loader->SetStudyFile(path, StudyLoader::KindOfName(path));
    loadThread = std::make_unique<TLoadThread>();
    loadThread->SetForm(loader.get());
    loadThread->Start();
    return true;
}

void AppCore::ReplaySample(double flow, double volume, double paw, double pes, double pga, double co2)
{
    if (replayer)
        replayer->ReplaySample(flow, volume, paw, pes, pga, co2);
}

void AppCore::Shutdown()
{
    // A Start still waiting in one of its dialogs goes no further.
    control->Shutdown();
    // Every worker is asked first, so none waits for another's search to give up.
    TThread* workers[] = {connectionThread.get(), readingThread.get(), loadThread.get()};
    // All workers are told to stop before any is joined; joining one at a time could leave a later
    // worker still searching while an earlier one is waited for.
    for (TThread* worker : workers)
        if (worker)
            worker->Terminate();
    for (TThread* worker : workers)
        if (worker)
            worker->WaitFor();
    // The CO2 reader after the monitor's: the monitor read takes the latest CO2 value from it.
    if (capnograph)
        capnograph->Shutdown();
    // A recording that was not stopped keeps its samples: the sample count goes in, the file is closed.
    if (writer && writer->IsStudyFileOpen())
        writer->CloseStudyFile();
}

// Counts per unit of the CO2 strip at the configured unit, shared by the sensor and the
// capnography engine.
double AppCore::Co2Scale() const { return MainSettings::StripFor(kCO2, co2Unit).countsPerUnit; }

bool AppCore::IsCapnographOpen() const { return capnograph && capnograph->IsCapnographOpen(); }

void AppCore::SetMonitorScales(double flow, double pressure)
{
    SetEngineScales(flow, pressure);
    views.window.SetMonitorScales(flow, pressure);
}

void AppCore::SetEngineScales(double flow, double pressure)
{
    // Release stores pair with the acquire loads in FlowScale and PressureScale, which the writer
    // and export read from other threads.
    flowScale.store(flow, std::memory_order_release);
    pressureScale.store(pressure, std::memory_order_release);
    processData->SetFlowScale(flow);
    processData->SetPressureScale(pressure);
    // The engines compute the next breath on this thread: they take the scales at once.
    ptp->SetFlowScale(int(flow));
    ptp->SetPressureScale(int(pressure));
    campbell->SetPressureScale(int(pressure));
    stressIndex->SetFlowScale(int(flow));
    stressIndex->SetPressureScale(int(pressure));
    loops->SetFlowScale(flow);
}

double AppCore::PerMinuteFactor() const
{
    // Review: the shown breath's rate, 1.0 until one is set. Acquisition: the pipeline's last
    // value for message id 5, converted to double.
    return reviewProgram ? shownBreathRate.load(std::memory_order_acquire) : double(pipeline->LastMessageValue(5));
}

void AppCore::ShowMonitorNotice(const char* text) { views.window.SetStatusText(kNoticePanel, text); }

int AppCore::GetStudySampleCount() const { return pipeline->GetSampleCount(); }

int AppCore::GetProcessedSampleCount() const { return static_cast<int>(processData->GetSampleCount()); }

// With no link the kind is kNoMonitor, which IsLinkOpen treats as closed.
int AppCore::GetConnectionKind() const { return link ? link->GetConnectionKind() : kNoMonitor; }

bool AppCore::IsLinkOpen() const { return GetConnectionKind() != kNoMonitor; }

bool AppCore::IsLinkLost() const { return link && link->LinkLost(); }

void AppCore::MarkStudyDevices()
{
    if (link)
        link->MarkStudyDevices();
}

void AppCore::StartMonitorReading()
{
    // readingStarted keeps the thread from being started a second time when Start is pressed
    // again.
    if (readingThread && !readingStarted) {
        readingThread->Start();
        readingStarted = true;
    }
}

void AppCore::SetAcquiring(bool on)
{
    if (link)
        link->SetAcquiring(on);
}

void AppCore::DiscardBufferedInput()
{
    if (link)
        link->DiscardBufferedInput();
}
