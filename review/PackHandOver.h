#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "review/Replayer.h"

struct MeasurementParameter;

// A run of packs from a load's reading thread: what their records do to the study, in file order,
// and their samples' frames, with where each pack ends.
struct PackRun
{
    struct Record
    {
        enum class Kind
        {
            Comment,
            Oximetry,
            Measurement,
        } kind = Kind::Comment;
        std::string text;
        float value = 0;
        bool notValid = false;
        const MeasurementParameter* parameter = nullptr;
        int id = 0;
    };
    struct PackEnd
    {
        size_t records;
        size_t frames;
        uint64_t bytes;
    };

    PackRun();
    // Ends a pack: its frames, made in the reading thread's cache, are moved here and staging is
    // emptied; bytes is where the pack ends in the file.
    void EndPack(std::vector<ReplayFrame>& staging, uint64_t bytes);
    // Enough frames to hand the run over.
    bool Full() const;
    void Clear();

    std::vector<Record> records;
    std::unique_ptr<ReplayFrame[]> frames;
    size_t frameCount = 0;
    std::vector<PackEnd> packs;
};

// The bounded queue between a load's two threads: the reader waits while it is full, the parser
// while it is empty; Close marks the reader's last run. The parser takes every run, so a waiting
// reader always goes on.
class PackHandOver
{
public:
    // A run without a pack, or one put after a cancel, is dropped.
    void Put(std::unique_ptr<PackRun> run);
    // The parser gives up: the reader no longer waits and stops at its next pack.
    void Cancel();
    bool Cancelled() const { return cancelled.load(std::memory_order_acquire); }
    void Close();
    // A replayed run goes back to the reader: a load allocates its few runs once.
    void Recycle(std::unique_ptr<PackRun> run);
    std::unique_ptr<PackRun> Fresh();
    // Null once closed and empty.
    std::unique_ptr<PackRun> Take();

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<PackRun>> runs;
    std::vector<std::unique_ptr<PackRun>> spare;
    bool closed = false;
    std::atomic<bool> cancelled{false};
};
