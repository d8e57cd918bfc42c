#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/Pack.h"
#include "acquisition/StudyFileHeader.h"
#include "review/LoadProgress.h"
#include "review/StudyFileFindings.h"

class FramePipeline;
class ILoadView;
class PackHandOver;
struct PackRun;
class ProcessData;
class Replayer;
class StudyData;
class StudyFileInput;

// Reads a binary study file and replays it pack by pack: the records of a pack are handled as they
// are read (comments, oximetry, measurements), then its 64 samples are replayed.
//
// Every length and count is checked against what remains of its pack and of the file before it is
// used, so a damaged file can neither make the reader allocate without bound nor read past its
// end: the load stops at the damage with a message and keeps what was replayed before it. Samples
// that never reached the file (packs lost to a full disk) show in the packs' start samples; the
// load's message then tells where and how many.
//
// The load runs on two threads: a reading thread reads the packs and encodes their samples into
// monitor frames, and the loader thread parses those frames and does what the records say, pack by
// pack in file order, so every sample and every record meets the study as a one-thread load would
// have it. The threads hand over blocks of packs through a small bounded queue.
//
// Runs on the loader thread; the progress getters may be read from any thread.
class StudyFileReader
{
public:
    enum class Result
    {
        Complete,
        // Not a study file (bad header, or a first pack that is not one): nothing was replayed.
        Invalid,
        // Read up to damage (or to the end, past a skipped record); the message tells where.
        Damaged,
        // The stop request ended the read.
        Stopped,
    };

    struct Outcome
    {
        Result result = Result::Complete;
        // Damaged: what the user is told. Invalid: why the file is none, said of it ("is empty").
        std::string message;
    };

    static constexpr const char* kInvalidText = "Please select a valid VANT file.";
    static constexpr const char* kInvalidTitle = "Invalid VANT file";
    static constexpr const char* kDamagedTitle = "Damaged VANT file";
    static constexpr const char* kNoSamplesText = StudyFileFindings::kNoSamplesText;

    StudyFileReader(Replayer& replayer, StudyData& study, const ProcessData& processData,
                    const FramePipeline& pipeline, ILoadView& view);

    // fd: open for reading, positioned at the start. stop is asked between packs and inside large ones.
    Outcome ReadStudyFile(int fd, const std::function<bool()>& stop = {});

    // The header as read, once the load has ended. The sample count alone may be read while it
    // runs: it follows the replay (the review scroll bar's range).
    StudyFileHeader GetLoadedHeader() const;
    uint32_t GetLoadedSampleCount() const { return loadedSampleCount.load(std::memory_order_acquire); }
    // Sets the loaded sample count to the samples the per-frame step has taken so far.
    void UpdateLoadedSampleCount();
    uint64_t GetByteCounter() const { return byteCounter.load(std::memory_order_relaxed); }
    uint64_t GetFileSize() const { return fileSize.load(std::memory_order_relaxed); }

private:
    enum class Step
    {
        Ok,
        Invalid,
        Damaged,
        Stopped,
    };

    // Reading thread.
    Step ReadPacks(StudyFileInput& in, uint64_t size, PackHandOver& handOver, const std::function<bool()>& stop);
    Step ReadPack(StudyFileInput& in, bool first, const std::function<bool()>& stop);
    Step ReadRecord(StudyFileInput& in, uint64_t position, uint64_t& packLeft, bool packOverruns,
                    const std::function<bool()>& stop);
    Step Damage(uint64_t at, const std::string& reason);
    void HandleComment(const int32_t* words);
    void HandleOximetry(const uint8_t* payload);
    void HandleMeasurement(uint64_t at, int id, const uint8_t* payload);
    void EncodePack();
    // Loader thread.
    void ReplayPacks(const PackRun& run);

    Replayer& replayer;
    StudyData& study;
    const ProcessData& processData;
    const FramePipeline& pipeline;
    ILoadView& view;

    StudyFileHeader header;
    std::atomic<uint64_t> fileSize{0};
    // The loader thread's.
    std::atomic<uint32_t> loadedSampleCount{0};
    LoadProgress progressText;
    // The reading thread's, on cache lines of their own.
    alignas(64) std::atomic<uint64_t> byteCounter{0};
    Pack pack; // its first six records: the sample channels
    PackRun* filling = nullptr; // what the reading thread hands over next
    StudyFileFindings findings;
};
