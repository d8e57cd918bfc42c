#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "acquisition/MonitorParser.h"

class IFramePipelineView;
class ProcessData;
class StudyData;
class StudyFileWriter;
struct ReplayState;

// Turns every good monitor frame into one sample of the system: unwraps the volume counter,
// derives the difference pressures, acts on the breath-phase, calibration and SpO2 messages, feeds
// the study packet, ProcessData and the loops, and keeps the elapsed-time text.
//
// ProcessMonitorFrame runs on the thread that processes the frames (monitor-read or loader
// thread). The values other threads read (sample count, breath-started flag, latest-value table,
// elapsed-time text) are atomic or locked.
class FramePipeline final : public MonitorParser::FrameSink
{
public:
    enum class Program
    {
        Acquisition,
        // No study packet, no lock, no calibration events, no parameters window or capnography
        // calls; the replayed sample values replace the decoded signal words while replaying.
        Review,
    };

    static constexpr int kMessageIdCount = 36;

    // writer: the study packet builder (acquisition program; may be null in the review program).
    // replay: the replay state (review program; may be null).
    FramePipeline(Program program, StudyData& study, ProcessData& processData, IFramePipelineView& view,
                  StudyFileWriter* writer, const ReplayState* replay);

    void ProcessMonitorFrame(int messageId, int messageValue, int flow, int volume, int paw, int pes, int pga,
                             int co2, int extra) override;
    // Re-zeroes the volume at the inspiration onset; returns its distance back from the newest sample.
    // recordedVolume: the samples replay a recorded volume, which is shown as it was recorded; only
    // the baseline of the raw channel moves.
    uint32_t RebaseVolume(bool recordedVolume = false);

    // 0 for an id outside 0..35.
    int LastMessageValue(int messageId) const;

    // The acquisition reset: sample count, expiration flag, volume unwrapping and baseline, the
    // latest-value table and the elapsed time. Call while no frame is being processed, before
    // samples are let through again.
    void ResetAcquisition();
    // The elapsed time restarts at every discovery pass too; safe from any thread.
    void ResetElapsedTime();

    void SetBreathAnalysis(bool on) { breathAnalysis.store(on, std::memory_order_relaxed); }
    bool GetBreathAnalysis() const { return breathAnalysis.load(std::memory_order_relaxed); }
    int GetSampleCount() const { return sampleCount.load(std::memory_order_relaxed); }
    void SetSampleCount(int count) { sampleCount.store(count, std::memory_order_relaxed); }
    // 1 when the last inspiration message started a breath, 0 when it did not.
    int GetBreathStarted() const { return breathStarted.load(std::memory_order_relaxed); }
    std::string GetElapsedTimeText() const;

private:
    void OnPhaseMessage(int value, bool recordedVolume);
    void StartBreath(bool recordedVolume);
    void AdvanceElapsedTime();

    const Program program;
    StudyData& study;
    ProcessData& processData;
    IFramePipelineView& view;
    StudyFileWriter* const writer;
    const ReplayState* const replay;

    int lastRawVolume = 0;
    // In 64 bits: a damaged or crafted stream can unwrap the counter past the int range.
    int64_t volumeWrapOffset = 0;
    int64_t volumeBaseline = 0;
    int inExpiration = 0;
    int breathCounter = 0;
    std::atomic<int> sampleCount{0};
    std::atomic<int> breathStarted{0};
    std::atomic<bool> breathAnalysis{true};
    std::atomic<int> latest[kMessageIdCount] = {};

    // Seconds since the last reset: may be reset from another thread (the discovery pass).
    std::atomic<int> elapsedSeconds{0};
    mutable std::mutex elapsedLock;
    std::string elapsedText;
};
