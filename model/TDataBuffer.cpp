#include "model/TDataBuffer.h"

#include <new>
#include <sys/mman.h>

void TDataBuffer::FreeDeleter::operator()(int32_t* p) const { ::munmap(p, bytes); }

TDataBuffer::TDataBuffer(void* owner_, uint32_t capacity_)
    : owner(owner_), capacity(capacity_ < kMinCapacity ? kMinCapacity : capacity_ & ~1u)
{
    // Zero pages that are only committed once samples reach them; large pages where the system
    // offers them, so that filling a long study does not fault in every 4 KB page.
    const size_t bytes = size_t(capacity) * sizeof(int32_t);
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, bytes, MADV_HUGEPAGE);
    data = std::unique_ptr<int32_t[], FreeDeleter>(static_cast<int32_t*>(p), FreeDeleter{bytes});
}

void TDataBuffer::Add(int value)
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
    }
    Store(c, value);
    state.store(State(o, c), std::memory_order_release);
}

int TDataBuffer::GetBack(uint32_t n) const
{
    if (n > capacity - 1)
        return 20;
    const uint32_t c = CountOf(state.load(std::memory_order_acquire));
    return Load((c + capacity - n) % capacity);
}

void TDataBuffer::SubtractFromLast(int a, uint32_t n)
{
    const uint32_t c = CountOf(state.load(std::memory_order_relaxed));
    // Offsets of the capacity and more would wrap onto newer samples: they are skipped.
    for (uint32_t k = n < capacity ? n : capacity; k-- > 0;) {
        const uint32_t i = (c + capacity - k) % capacity;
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
