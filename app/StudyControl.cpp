#include "app/StudyControl.h"

#include <cstring>

#include "app/ProgramKind.h"
#include "app/StatusPanels.h"
#include "app/StudyFileName.h"
#include "acquisition/FramePipeline.h"
#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "acquisition/StudyFileWriter.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"

StudyControl::StudyControl(Host& host_, Link& link_, StudyData& study_, ProcessData& processData_, FramePipeline& pipeline_,
                           MonitorParser& parser_, StudyFileWriter* writer_, bool reviewProgram_, Clock clock_)
    : host(host_), link(link_), study(study_), processData(processData_), pipeline(pipeline_), parser(parser_), writer(writer_),
      reviewProgram(reviewProgram_), clock(clock_ ? std::move(clock_) : Clock([] { return std::time(nullptr); }))
{
}

std::string StudyControl::ProgramCaption() const { return ProgramName(reviewProgram); }

std::string StudyControl::FormatTimestamp(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%y_%m_%d-%H_%M_%S", &local);
    return text;
}

void StudyControl::Start()
{
    if (shutDown)
        return;
    if (paused.load() != 0) {
        Pause(); // resumes
        host.SetButtonEnabled(Button::Pause, true);
        host.SetButtonEnabled(Button::Start, false);
        return;
    }
    if (link.GetConnectionKind() == kNoMonitor) {
        host.ShowInformation(kNoDevice);
        return;
    }

    const bool automatic = autoStart == 1;
    const SaveStudyAnswer answer = host.RunSaveStudyDialog(!automatic);
    if (shutDown)
        return;
    patientName = answer.patientName;
    saveFolder = answer.saveFolder;
    timestamp = FormatTimestamp(clock());
    studyBasePath = StudyBasePath(saveFolder, patientName, timestamp);
    // The plain caption is up while a warning box is open; the not-recorded mark follows it.
    host.SetCaption(ProgramCaption());

    const bool starts = answer.confirmed || automatic;
    if (!reviewProgram && starts && writer) {
        bool notSaved = false;
        if (answer.saveStudy || automatic) {
            const std::string fileName = studyBasePath + ".vant";
            int error = 0;
            if (!writer->WriteStudyHeader(fileName, patientName, &error)) {
                // The recording still runs, unsaved, and the user is told which file failed and why.
                host.ShowWarning("Warning", "The study file \"" + fileName + "\" could not be created: " +
                                                std::strerror(error) + ".\r\n" + kNotSaved);
                notSaved = true;
            }
        } else {
            host.ShowWarning("Warning", kNotSaved);
            notSaved = true;
        }
        if (notSaved)
            host.SetCaption(ProgramCaption() + kNotRecordedMark);
    }
    // A quit ends the warning box like any dialog; the workers are gone by then.
    if (shutDown)
        return;

    if (!reviewProgram && starts) {
        link.MarkStudyDevices();
        ResetAcquisition(0);
        ClearBreaths();
        host.ResetAnalysisWindows();
        if (writer)
            writer->ResetStudyPack();
        // Counters are zero before the first sample is let through.
        pipeline.SetSampleCount(0);
        // Before acquiring: the bytes buffered while nothing read the link (the first Start) or
        // while the block under way was read are not the study's.
        link.DiscardBufferedInput();
        link.StartMonitorReading();
        recording.store(true, std::memory_order_release);
        link.SetAcquiring(true);
        host.SetButtonEnabled(Button::Stop, true);
        host.SetButtonEnabled(Button::Pause, true);
        host.SetButtonEnabled(Button::Start, false);
        paused.store(0, std::memory_order_release);
        // Last: the first Start's CO2-module dialog is modal, and a Stop from its window's keys
        // must find the study started and leave what it sets.
        host.StartCapnograph();
    }
    host.RequestFullRedraw();
}

void StudyControl::Stop()
{
    if (link.IsLinkOpen()) {
        host.SetStatusText(kMonitorPortPanel, "");
        recording.store(false, std::memory_order_release);
        link.SetAcquiring(false);
        host.SetStatusText(kCo2StatusPanel, "");
        host.SetStatusText(kCapnographPanel, "");
        if (!link.IsLinkLost())
            host.SetButtonEnabled(Button::Start, true);
        host.SetButtonEnabled(Button::Stop, false);
        host.SetButtonEnabled(Button::Pause, false);
        paused.store(0, std::memory_order_release);
        host.SetStartHint("Start"); // a Stop while paused leaves nothing to resume
        host.SetAnalysisFrozen(false);
    }
    if (writer && writer->IsStudyFileOpen())
        writer->CloseStudyFile();
    parser.ResetChecksum();
}

void StudyControl::Pause()
{
    const int now = (paused.load() + 1) % 2;
    paused.store(now, std::memory_order_release);
    host.SetAnalysisFrozen(now != 0);
    host.SetStartHint(now ? "Resume" : "Start");
    host.SetButtonEnabled(Button::Pause, false);
    host.SetButtonEnabled(Button::Start, true);
    host.RequestFullRedraw();
}

void StudyControl::ToggleAcquisition(bool ctrl)
{
    host.BringStartToFront();
    if (IsRecording()) {
        if (ctrl) {
            Stop();
        } else if (paused.load() != 0) {
            host.BringStartToFront();
            Start();
        } else {
            Pause();
        }
        return;
    }
    Start();
}

void StudyControl::EnableStartButton()
{
    if (paused.load() != 0 || !IsRecording())
        host.SetButtonEnabled(Button::Start, true);
}

void StudyControl::AutoStartIfConfigured()
{
    if (autoStart == 1)
        Start();
}

void StudyControl::ResetAcquisition(uint32_t startOffset)
{
    host.SetDrawingSuspended(true);
    if (study.IsShowingLiveSignals()) {
        if (startOffset == 0)
            pipeline.SetSampleCount(0);
        host.ResetStrips();
        processData.Reset();
        pipeline.ResetAcquisition();
        parser.ResetFrameState();
    }
    study.ResetSignals(startOffset);
    host.SetDrawingSuspended(false);
}

void StudyControl::ClearBreaths() { study.ClearBreaths(); }

void StudyControl::AppendStudyComment(const std::string& text)
{
    if (writer)
        writer->AppendStudyComment(text);
}
