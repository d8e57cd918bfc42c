#include "app/AppCore.h"

#include "acquisition/DeviceType.h"
#include "acquisition/IAcquisitionView.h"
#include "acquisition/TThreadConnectionManager.h"
#include "acquisition/TThreadMainAcquisition.h"
#include "acquisition/TVantrel.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "platform/D2xxDriver.h"
#include "review/Replayer.h"
#include "review/StudyLoader.h"
#include "review/TLoadThread.h"

AppCore::AppCore(bool reviewProgram_, Views views_, std::unique_ptr<D2xxDriver> d2xx_)
    : reviewProgram(reviewProgram_), views(views_), flowScale(DeviceType::kInitialFlowScale),
      pressureScale(DeviceType::kInitialPressureScale), study(std::make_unique<StudyData>()),
      processData(std::make_unique<ProcessData>(views_.ptp, views_.campbell, views_.stressIndex, nullptr, nullptr,
                                                study->GetLiveSignals(), reviewProgram_)),
      parser(*this), d2xx(std::move(d2xx_))
{
    if (reviewProgram) {
        replayEncoder = std::make_unique<TVantrel>();
        replayEncoder->Reset();
        replayer = std::make_unique<Replayer>(parser, *replayEncoder);
        pipeline = std::make_unique<FramePipeline>(FramePipeline::Program::Review, *study, *processData,
                                                   views.frames, nullptr, &replayer->GetReplayState());
        if (views.load)
            loader = std::make_unique<StudyLoader>(*replayer, *study, *processData, *pipeline, *views.load);
    } else {
        writer = std::make_unique<StudyFileWriter>(static_cast<StudyFileWriter::Source&>(*this),
                                                   static_cast<StudyFileWriter::Status&>(*this));
        pipeline = std::make_unique<FramePipeline>(FramePipeline::Program::Acquisition, *study, *processData,
                                                   views.frames, writer.get(), nullptr);
        if (d2xx && views.acquisition) {
            MonitorLink::Hooks hooks;
            hooks.resetElapsedTime = [this] { pipeline->ResetElapsedTime(); };
            link = std::make_unique<MonitorLink>(*d2xx, parser, *views.acquisition, hooks);
            readingThread = std::make_unique<TThreadMainAcquisition>(*link);
            connectionThread = std::make_unique<TThreadConnectionManager>(*link);
        }
    }
    control = std::make_unique<StudyControl>(views.control, static_cast<StudyControl::Link&>(*this), *study, *processData, *pipeline, parser,
                                             writer.get(), reviewProgram);
}

AppCore::~AppCore() { Shutdown(); }

void AppCore::ResumeDiscovery()
{
    if (connectionThread)
        connectionThread->Resume();
}

bool AppCore::OpenStudy(const std::string& path)
{
    if (!loader || loadThread)
        return false;
    // A loaded study is replayed at the scales it was stored with.
    replayer->SetScales(Replayer::kLoadedStudyScale, Replayer::kLoadedStudyScale);
    processData->SetFlowScale(Replayer::kLoadedStudyScale);
    processData->SetPressureScale(Replayer::kLoadedStudyScale);
    flowScale.store(Replayer::kLoadedStudyScale, std::memory_order_release);
    pressureScale.store(Replayer::kLoadedStudyScale, std::memory_order_release);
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
    // Every worker is asked first, so none waits for another's search to give up.
    TThread* workers[] = {connectionThread.get(), readingThread.get(), loadThread.get()};
    for (TThread* worker : workers)
        if (worker)
            worker->Terminate();
    for (TThread* worker : workers)
        if (worker)
            worker->WaitFor();
    // A recording that was not stopped keeps its samples: the sample count goes in, the file is closed.
    if (writer && writer->IsStudyFileOpen())
        writer->CloseStudyFile();
}

void AppCore::ProcessMonitorFrame(int messageId, int messageValue, int flow, int volume, int paw, int pes, int pga,
                                  int co2, int extra)
{
    pipeline->ProcessMonitorFrame(messageId, messageValue, flow, volume, paw, pes, pga, co2, extra);
}

void AppCore::SetMonitorScales(double flow, double pressure)
{
    flowScale.store(flow, std::memory_order_release);
    pressureScale.store(pressure, std::memory_order_release);
    processData->SetFlowScale(flow);
    processData->SetPressureScale(pressure);
    views.window.SetMonitorScales(flow, pressure);
}

void AppCore::ShowMonitorNotice(const char* text) { views.window.SetStatusText(6, text); }

int AppCore::GetStudySampleCount() const { return pipeline->GetSampleCount(); }

int AppCore::GetProcessedSampleCount() const { return static_cast<int>(processData->GetSampleCount()); }

void AppCore::StudyFileWriteFailed(const std::string& fileName)
{
    views.window.SetStatusText(4, kWriteFailed + fileName);
}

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

void AppCore::PurgeMonitorD2xx()
{
    if (link)
        link->PurgeMonitorD2xx();
}
