#include "model/TDataBuffer.h"

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

size_t PageBytes()
{
    static const size_t bytes = [] {
        const long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? size_t(p) : size_t(4096);
    }();
    return bytes;
}

size_t RoundUpToPage(size_t bytes) { return (bytes + PageBytes() - 1) / PageBytes() * PageBytes(); }

} // namespace

void TDataBuffer::Unmapper::operator()(int32_t* p) const { ::munmap(p, bytes); }

TDataBuffer::TDataBuffer(void* owner_, uint32_t capacity_)
    : owner(owner_), capacity(capacity_ < kMinCapacity ? kMinCapacity : capacity_ & ~1u)
{
    // Address space only: nothing is charged to the system until it is committed.
    const size_t bytes = RoundUpToPage(size_t(capacity) * sizeof(int32_t));
    void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Large pages where the system offers them, so that filling a long study does not fault in
    // every 4 KB page.
    ::madvise(p, bytes, MADV_HUGEPAGE);
    data = std::unique_ptr<int32_t[], Unmapper>(static_cast<int32_t*>(p), Unmapper{bytes});
    CommitThrough(0);
}

uint32_t TDataBuffer::CommitTarget(uint32_t capacity, uint64_t samples)
{
    // The first kCapacity samples at once, as pages that are only faulted in when reached.
    uint64_t target = std::min<uint64_t>(capacity, kCapacity);
    if (samples > target)
        target = (samples + kCommitStep - 1) / kCommitStep * kCommitStep;
    return static_cast<uint32_t>(std::min<uint64_t>(target, capacity));
}

uint64_t TDataBuffer::CommittedBytesFor(uint32_t capacity, uint64_t samples)
{
    return RoundUpToPage(size_t(CommitTarget(capacity, samples)) * sizeof(int32_t));
}

void TDataBuffer::CommitThrough(uint32_t index)
{
    const uint32_t from = committed.load(std::memory_order_relaxed);
    const uint32_t to = CommitTarget(capacity, uint64_t(index) + 1);
    if (to <= from)
        return;
    // Page-aligned: every committed length before was a whole number of pages or the whole buffer.
    const size_t begin = RoundUpToPage(size_t(from) * sizeof(int32_t));
    const size_t end = RoundUpToPage(size_t(to) * sizeof(int32_t));
    char* const first = reinterpret_cast<char*>(data.get()) + begin;
    if (end > begin && ::mprotect(first, end - begin, PROT_READ | PROT_WRITE) != 0) {
        // A refusal may have made a part of the range writable: it would be charged all the same.
        ::mprotect(first, end - begin, PROT_NONE);
        throw std::bad_alloc();
    }
    committed.store(to, std::memory_order_release);
}

void TDataBuffer::Release()
{
    const uint32_t keep = CommitTarget(capacity, 1);
    state.store(State(0, 0), std::memory_order_release);
    committed.store(std::min(committed.load(std::memory_order_relaxed), keep), std::memory_order_release);
    char* const base = reinterpret_cast<char*>(data.get());
    const size_t kept = RoundUpToPage(size_t(keep) * sizeof(int32_t));
    // The first step's pages come back as zeros when next touched.
    ::madvise(base, kept, MADV_DONTNEED);
    // The rest is mapped anew, uncharged; read-only rather than inaccessible, so that a reader
    // still on its way through the old samples reads zeros instead of faulting.
    const size_t bytes = data.get_deleter().bytes;
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED;
    if (bytes > kept && ::mmap(base + kept, bytes - kept, PROT_READ, kFlags, -1, 0) != MAP_FAILED)
        ::madvise(base + kept, bytes - kept, MADV_HUGEPAGE);
}

void TDataBuffer::Reserve(uint64_t samples)
{
    if (samples > 0)
        CommitThrough(static_cast<uint32_t>(std::min<uint64_t>(samples, capacity - 1)));
}

void TDataBuffer::Prefault(uint64_t from, uint64_t to) const
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; an older system only loses the speed-up
#endif
    const uint64_t held = Committed();
    const size_t begin = size_t(std::min(from, held)) * sizeof(int32_t) / PageBytes() * PageBytes();
    const size_t end = RoundUpToPage(size_t(std::min(to, held)) * sizeof(int32_t));
    if (end > begin)
        ::madvise(reinterpret_cast<char*>(data.get()) + begin, end - begin, MADV_POPULATE_WRITE);
}

void TDataBuffer::AddPastCommitted(int value)
{
    const uint64_t s = state.load(std::memory_order_relaxed);
    uint32_t c = CountOf(s) + 1;
    uint32_t o = OffsetOf(s);
    if (c >= capacity) {
        const uint32_t half = Half();
        // Keep the newer half; absolute indices of the kept samples do not change.
        for (uint32_t i = 0; i < half; ++i)
            Store(i, Load(half + i));
        for (uint32_t i = half; i < capacity; ++i)
            Store(i, 0);
        c = half;
        o += half;
    } else {
        CommitThrough(c);
    }
    Store(c, value);
    state.store(State(o, c), std::memory_order_release);
}

int TDataBuffer::GetBack(uint32_t n) const
{
    if (n > capacity - 1)
        return 20;
    const uint32_t c = CountOf(state.load(std::memory_order_acquire));
    // Up to the count the memory was committed before the count was published; round the ring,
    // past the committed samples, it holds nothing yet.
    const uint32_t i = RingIndex(c, n);
    return n <= c || i < committed.load(std::memory_order_acquire) ? Load(i) : 0;
}

void TDataBuffer::SubtractFromLast(int a, uint32_t n)
{
    const uint32_t c = CountOf(state.load(std::memory_order_relaxed));
    const uint32_t held = committed.load(std::memory_order_relaxed);
    // Offsets of the capacity and more would wrap onto newer samples: they are skipped.
    for (uint32_t k = n < capacity ? n : capacity; k-- > 0;) {
        const uint32_t i = RingIndex(c, k);
        if (i < held)
            Store(i, ToSample(int64_t{Load(i)} - a));
    }
}

void TDataBuffer::Reset(uint32_t newOffset)
{
    const uint32_t c = CountOf(state.load(std::memory_order_relaxed));
    state.store(State(newOffset, 0), std::memory_order_release);
    // The newest sample at data[c] is cleared too: GetBack wraps round the ring and would
    // otherwise show it in the next study.
    for (uint32_t i = 0; i <= c; ++i)
        Store(i, 0);
}
