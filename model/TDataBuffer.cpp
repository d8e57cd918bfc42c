#include "model/TDataBuffer.h"

#include <new>
#include <sys/mman.h>

namespace {
constexpr size_t kBytes = size_t(TDataBuffer::kCapacity) * sizeof(int32_t);
}

void TDataBuffer::FreeDeleter::operator()(int32_t* p) const { ::munmap(p, kBytes); }

TDataBuffer::TDataBuffer(void* owner_) : owner(owner_)
{
    // Zero pages that are only committed once samples reach them; large pages where the system
    // offers them, so that filling a long study does not fault in every 4 KB page.
    void* p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, kBytes, MADV_HUGEPAGE);
    data.reset(static_cast<int32_t*>(p));
}

void TDataBuffer::Add(int value)
{
    const uint64_t s = state.load(std::memory_order_relaxed);
    uint32_t c = CountOf(s) + 1;
    uint32_t o = OffsetOf(s);
    if (c >= kCapacity) {
        // Keep the newer half; absolute indices of the kept samples do not change.
        for (uint32_t i = 0; i < kHalf; ++i)
            Store(i, Load(kHalf + i));
        for (uint32_t i = kHalf; i < kCapacity; ++i)
            Store(i, 0);
        c = kHalf;
        o += kHalf;
    }
    Store(c, value);
    state.store(State(o, c), std::memory_order_release);
}

int TDataBuffer::GetBack(uint32_t n) const
{
    if (n > kCapacity - 1)
        return 20;
    const uint32_t c = CountOf(state.load(std::memory_order_acquire));
    return Load((c + kCapacity - n) % kCapacity);
}

void TDataBuffer::SubtractFromLast(int a, uint32_t n)
{
    const uint32_t c = CountOf(state.load(std::memory_order_relaxed));
    // Offsets of kCapacity and more would wrap onto newer samples: they are skipped.
    for (uint32_t k = n < kCapacity ? n : kCapacity; k-- > 0;) {
        const uint32_t i = (c + kCapacity - k) % kCapacity;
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
