#include "model/TDataBuffer.h"

#include <cstdlib>
#include <new>

void TDataBuffer::FreeDeleter::operator()(int32_t* p) const { std::free(p); }

TDataBuffer::TDataBuffer(void* owner_, uint32_t capacity_)
    : owner(owner_), capacity(capacity_ < kMinCapacity ? kMinCapacity : capacity_ & ~1u)
{
    // calloc: the zero pages are only committed once samples reach them.
    data.reset(static_cast<int32_t*>(std::calloc(capacity, sizeof(int32_t))));
    if (!data)
        throw std::bad_alloc();
}

int TDataBuffer::Load(uint32_t i) const
{
    return std::atomic_ref<int32_t>(data[i]).load(std::memory_order_relaxed);
}

void TDataBuffer::Store(uint32_t i, int v)
{
    std::atomic_ref<int32_t>(data[i]).store(v, std::memory_order_relaxed);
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

int TDataBuffer::GetLast() const { return Load(CountOf(state.load(std::memory_order_acquire))); }

uint32_t TDataBuffer::GetCount() const
{
    const uint64_t s = state.load(std::memory_order_acquire);
    return CountOf(s) + OffsetOf(s);
}

int TDataBuffer::GetAt(uint32_t absoluteIndex) const
{
    const uint64_t s = state.load(std::memory_order_acquire);
    const uint32_t i = absoluteIndex - OffsetOf(s);
    return i < CountOf(s) ? Load(i) : 0;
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
        Store(i, Load(i) - a);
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
