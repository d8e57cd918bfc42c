#include "acquisition/FramePipeline.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "acquisition/IFramePipelineView.h"
#include "acquisition/ReplayState.h"
#include "acquisition/StudyFileWriter.h"
#include "model/MeasurementParametersTable.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/StudyEventMeasurement.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"

namespace {

constexpr int kCalibrationId = 3;
constexpr int kPhaseId = 26;
constexpr int kSpO2Id = 30;
constexpr int kOximetryStatusId = 33;
constexpr int kSpO2NotValidBit = 0x08;
constexpr int kCalibrationParameterId = 100;
constexpr int kInspiration = 1;
constexpr int kVolumeJump = 40000;
constexpr int64_t kVolumeWrap = 65536;
// The unwrapping offset and the baseline are held in 64 bits and within this bound, far beyond any
// volume a monitor measures: no stream of counter words can overflow them, however long it runs.
constexpr int64_t kVolumeStateLimit = int64_t{1} << 48;

int64_t Bounded(int64_t v) { return std::clamp(v, -kVolumeStateLimit, kVolumeStateLimit); }

} // namespace

FramePipeline::FramePipeline(Program program_, StudyData& study_, ProcessData& processData_,
                             IFramePipelineView& view_, StudyFileWriter* writer_, const ReplayState* replay_)
    : program(program_), study(study_), processData(processData_), view(view_), writer(writer_), replay(replay_)
{
}

void FramePipeline::ProcessMonitorFrame(int messageId, int messageValue, int flow, int volume, int paw, int pes,
                                        int pga, int co2, int extra)
{
    const bool review = program == Program::Review;
    // The running volume of a replayed sample that has its recorded volume: whole already.
    std::optional<int64_t> recordedVolume;
    if (review && replay && replay->replaying) {
        // The replay encoder carries only flow, Paw and Pes in whole counts; the recorded values
        // of the sample the frame belongs to (the one before by now) stand in for the signal words.
        flow = replay->previous.flow;
        paw = replay->previous.paw;
        pes = replay->previous.pes;
        pga = replay->previous.pga;
        co2 = replay->previous.co2;
        // A recorded volume was re-zeroed at each breath start already: it is shown as recorded,
        // and with the baseline reached here it is the running volume again (the raw channel).
        // The frame's volume, the encoder's integral of the flows above 5 l/min, only stands in
        // for a sample that has none.
        if (!replay->previous.frameVolume)
            recordedVolume = int64_t{replay->previous.volume} + volumeBaseline;
    }

    if (co2 < 0)
        co2 = 0;

    // Only the monitor's 16-bit counter wraps; a recorded volume, however it steps, never did.
    int64_t unwrapped;
    if (recordedVolume) {
        unwrapped = *recordedVolume;
    } else {
        const int64_t d = int64_t{volume} - lastRawVolume;
        if (d > kVolumeJump)
            volumeWrapOffset = Bounded(volumeWrapOffset + kVolumeWrap);
        else if (d < -kVolumeJump)
            volumeWrapOffset = Bounded(volumeWrapOffset - kVolumeWrap);
        lastRawVolume = volume;
        unwrapped = volume - volumeWrapOffset;
    }
    // The channels, the study pack and the loops take the volume as a sample holds it: one unwrapped
    // beyond the int range (only a damaged or crafted stream goes that far) stays at its end.
    volume = TDataBuffer::ToSample(unwrapped);

    const int ptransp = paw - pes;
    const int pdi = pga - pes;
    const int count = sampleCount.load(std::memory_order_relaxed) + 1;
    sampleCount.store(count, std::memory_order_relaxed);

    if (messageId == kPhaseId)
        OnPhaseMessage(messageValue, recordedVolume.has_value());

    const bool knownId = messageId >= 0 && messageId < kMessageIdCount;
    if (!review && messageId == kCalibrationId
        && messageValue != latest[kCalibrationId].load(std::memory_order_relaxed)) {
        const MeasurementParameter* parameter = study.GetParameterTable()->FindById(kCalibrationParameterId);
        study.AddEvent(std::make_unique<StudyEventMeasurement>(static_cast<int32_t>(processData.GetSampleCount()),
                                                               parameter, static_cast<float>(messageValue)));
    }
    if (knownId)
        latest[messageId].store(messageValue, std::memory_order_relaxed);

    if (TBreath* last = study.GetLastBreath()) {
        if (latest[kOximetryStatusId].load(std::memory_order_relaxed) & kSpO2NotValidBit)
            last->SetSpO2(std::numeric_limits<float>::quiet_NaN());
        else if (messageId == kSpO2Id)
            last->SetSpO2(static_cast<float>(messageValue));
    }

    // A breath start here has moved the baseline: a recorded volume stays as recorded all the same.
    const int baselined = recordedVolume ? replay->previous.volume : TDataBuffer::ToSample(unwrapped - volumeBaseline);
    if (!review && writer)
        writer->AddSampleToPack(flow, baselined, paw, pes, pga, co2, extra);

    processData.AddSample(messageId, messageValue, flow, baselined, volume, paw, pes, ptransp, pga, pdi, co2,
                          GetBreathAnalysis());

    if (!review)
        view.LoopsAddSample(baselined, flow, paw, pes);
    else if (study.IsShowingLiveSignals())
        view.FeedReplaySample(messageId, messageValue, flow, baselined, paw, pes, pga, co2);

    if ((count & 0xFF) == 0)
        AdvanceElapsedTime();
}

void FramePipeline::OnPhaseMessage(int value, bool recordedVolume)
{
    if (value == kInspiration) {
        if (inExpiration) {
            StartBreath(recordedVolume);
            breathStarted.store(1, std::memory_order_relaxed);
            inExpiration = 0;
        } else {
            breathStarted.store(0, std::memory_order_relaxed);
        }
    } else if (!inExpiration) {
        inExpiration = 1;
        processData.OnExpirationStart();
    }
}

void FramePipeline::StartBreath(bool recordedVolume)
{
    processData.OnBreathStart();
    const uint32_t start = processData.GetBreathStart();
    RebaseVolume(recordedVolume);
    if (!GetBreathAnalysis())
        return;

    TBreath* previous = study.GetLastBreath();
    // A study numbers its breaths from its first one, as its review does: the capnography's count
    // of breaths to average by relies on it.
    if (!previous)
        breathCounter = 0;
    auto* breath = new TBreath(&study, start, 0, breathCounter++, nullptr, previous);
    if (previous) {
        previous->SetEnd(start);
        previous->Compute();
        view.BreathCompleted(*previous);
        if (program == Program::Acquisition) {
            view.RefreshParametersWindow();
            view.SetCapnographyBreath(previous);
            view.RefreshCapnographyParameters();
        }
    }
    study.AppendBreath(breath);
    view.UpdateParameterPanels();
}

uint32_t FramePipeline::RebaseVolume(bool recordedVolume)
{
    const uint32_t n = processData.FindInspirationOnsetBack();
    const int a = study.GetVolumeBuffer()->GetBack(n);
    if (!view.IsPaused()) {
        view.LoopsMarkBreathStart(a, n);
        // The volume strip shows this very channel: it is re-zeroed here, on the thread that writes
        // it. A recorded volume is the curve the recording showed after its own re-zeroing, and it
        // held the samples since the onset as they were: they stay so.
        if (n > 0 && !recordedVolume)
            study.GetShownSignals()->GetVolumeBuffer()->SubtractFromLast(a, std::min<uint32_t>(n, INT32_MAX));
        view.RequestFullRedraw();
    }
    volumeBaseline = Bounded(volumeBaseline + a);
    return n;
}

int FramePipeline::LastMessageValue(int messageId) const
{
    if (messageId < 0 || messageId >= kMessageIdCount)
        return 0;
    return latest[messageId].load(std::memory_order_relaxed);
}

void FramePipeline::AdvanceElapsedTime()
{
    const int elapsed = elapsedSeconds.fetch_add(1, std::memory_order_relaxed) + 1;
    char text[64];
    std::snprintf(text, sizeof text, "Time: +%.2d:%.2d:%.2d  (%ds)", elapsed / 3600, elapsed / 60 % 60,
                  elapsed % 60, sampleCount.load(std::memory_order_relaxed) / 256);
    std::lock_guard<std::mutex> lock(elapsedLock);
    elapsedText = text;
}

void FramePipeline::ResetElapsedTime() { elapsedSeconds.store(0, std::memory_order_relaxed); }

std::string FramePipeline::GetElapsedTimeText() const
{
    std::lock_guard<std::mutex> lock(elapsedLock);
    return elapsedText;
}

void FramePipeline::ResetAcquisition()
{
    sampleCount.store(0, std::memory_order_relaxed);
    breathStarted.store(0, std::memory_order_relaxed);
    inExpiration = 0;
    lastRawVolume = 0;
    volumeWrapOffset = 0;
    volumeBaseline = 0;
    for (std::atomic<int>& v : latest)
        v.store(0, std::memory_order_relaxed);
    ResetElapsedTime();
}
