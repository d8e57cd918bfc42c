#pragma once
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

// History of one signal channel: up to its capacity of samples addressed by an absolute sample
// index that keeps counting when the older half is dropped. The acquisition program's buffers hold
// kCapacity and drop their older half when full; the review program's hold kWholeStudyCapacity,
// more than any study it can load, so none of a loaded study's samples is ever dropped.
//
// The whole capacity is reserved as address space at construction and never moves; memory is
// committed as the samples reach it (at once for up to kCapacity, then in steps of kCommitStep),
// so a buffer that grows never moves a sample under a reader.
//
// One thread writes (Add, SubtractFromLast, Reset); the GUI thread reads while it is written.
// The count and the offset are published together in one word with release and read with acquire,
// so a reader that sees a count sees the sample stored at it, and never a count of one side of a
// halving with the offset of the other. Samples are touched through relaxed atomic views: on x86 these are
// plain moves, and they keep a reader that races a halving well defined.
class TDataBuffer
{
public:
    // The acquisition program's capacity; tests and fuzz targets may give a buffer a small one.
    static constexpr uint32_t kCapacity = 3000000;
    // The review program's: 48 days of samples, reserved as address space only.
    static constexpr uint32_t kWholeStudyCapacity = 1u << 30;
    // Samples committed at a time past kCapacity: 4 MiB, a whole number of large pages.
    static constexpr uint32_t kCommitStep = 1u << 20;
    static constexpr uint32_t kMinCapacity = 4;

    // The capacity is made even (the halving keeps exactly the newer half) and at least kMinCapacity.
    explicit TDataBuffer(void* owner = nullptr, uint32_t capacity = kCapacity);
    TDataBuffer(const TDataBuffer&) = delete;
    TDataBuffer& operator=(const TDataBuffer&) = delete;

    // Throws std::bad_alloc when the system refuses the memory for a further step. Inline: every
    // sample adds to nine channels.
    void Add(int value)
    {
        const uint64_t s = state.load(std::memory_order_relaxed);
        const uint32_t c = CountOf(s) + 1;
        // Only this thread stores committed: its own reads need no ordering.
        if (c >= committed.load(std::memory_order_relaxed)) {
            AddPastCommitted(value);
            return;
        }
        Store(c, value);
        state.store(State(OffsetOf(s), c), std::memory_order_release);
    }
    int GetLast() const { return Load(CountOf(state.load(std::memory_order_acquire))); }
    uint32_t GetCount() const
    {
        const uint64_t s = state.load(std::memory_order_acquire);
        return CountOf(s) + OffsetOf(s);
    }
    // Inline: the per-sample detectors read the channels many times a sample.
    int GetAt(uint32_t absoluteIndex) const
    {
        const uint64_t s = state.load(std::memory_order_acquire);
        const uint32_t i = absoluteIndex - OffsetOf(s);
        return i < CountOf(s) ? Load(i) : 0;
    }
    int GetBack(uint32_t n) const;
    // Subtracts a from the newest n samples; a result outside the int range stays at its end.
    void SubtractFromLast(int a, uint32_t n);
    // A value as a sample holds it: one outside the int range stays at its end.
    static int ToSample(int64_t v) { return static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }
    void Reset(uint32_t newOffset);
    // Writer thread: empties the buffer, as Reset (0) does, and gives its memory back to the system
    // but for the first step, which stays committed. A reader that races it reads zeros.
    void Release();

    uint32_t RawCount() const { return CountOf(state.load(std::memory_order_acquire)); }
    uint32_t Offset() const { return OffsetOf(state.load(std::memory_order_acquire)); }
    void* Owner() const { return owner; }
    uint32_t Capacity() const { return capacity; }
    uint32_t Half() const { return capacity / 2; }
    // Samples the buffer has memory for so far.
    uint32_t Committed() const { return committed.load(std::memory_order_relaxed); }
    // Writer thread, before a study whose length is known: commits memory for so many samples.
    void Reserve(uint64_t samples);
    // Any thread: has the system clear the committed memory of samples from .. to - 1 now, so
    // that the writer does not wait for it page by page. Changes nothing but the speed.
    void Prefault(uint64_t from, uint64_t to) const;

    // Memory a buffer of this capacity commits for a study of the given samples, bytes.
    static uint64_t CommittedBytesFor(uint32_t capacity, uint64_t samples);

private:
    static uint64_t State(uint32_t offset, uint32_t count) { return uint64_t(offset) << 32 | count; }
    static uint32_t CountOf(uint64_t s) { return static_cast<uint32_t>(s); }
    static uint32_t OffsetOf(uint64_t s) { return static_cast<uint32_t>(s >> 32); }
    static uint32_t CommitTarget(uint32_t capacity, uint64_t samples);

    int Load(uint32_t i) const { return std::atomic_ref<int32_t>(data[i]).load(std::memory_order_relaxed); }
    void Store(uint32_t i, int v) { std::atomic_ref<int32_t>(data[i]).store(v, std::memory_order_relaxed); }
    // Ring position n back from the count, for GetBack and SubtractFromLast.
    uint32_t RingIndex(uint32_t c, uint32_t n) const { return n <= c ? c - n : c + (capacity - n); }
    // Makes data[index] writable.
    void CommitThrough(uint32_t index);
    // Add at the end of the committed memory: the halving or a further step.
    void AddPastCommitted(int value);

    struct Unmapper
    {
        size_t bytes;
        void operator()(int32_t* p) const;
    };
    std::unique_ptr<int32_t[], Unmapper> data;
    std::atomic<uint64_t> state{0}; // offset in the high half, count in the low half
    // Only grows; stored before the count that needs it is published.
    std::atomic<uint32_t> committed{0};
    void* owner;
    uint32_t capacity;
};
