#include "platform/AvxState.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace {

// AVX present and its state enabled by the operating system (libgcc checks XCR0 too).
bool HasAvx()
{
    static const bool avx = [] {
        // Also when first asked before the static constructors have run.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

unsigned long long Xgetbv(unsigned index)
{
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(index));
    return low | static_cast<unsigned long long>(high) << 32;
}

} // namespace

// Out of line on purpose: the caller keeps no vector value live across a call, so the instruction
// needs no clobbers (it keeps the lower halves anyway).
void ClearAvxUpperState()
{
    if (HasAvx())
        asm volatile("vzeroupper");
}

bool CanReadAvxStateInUse()
{
    static const bool readable = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        // Leaf 0x0D, sub-leaf 1, EAX bit 2: XGETBV with ECX = 1. AVX implies XSAVE enabled by the OS.
        return HasAvx() && __get_cpuid_count(0x0d, 1, &a, &b, &c, &d) && (a & 4u) != 0;
    }();
    return readable;
}

bool AvxUpperStateInUse()
{
    constexpr unsigned long long kAvxState = 1ull << 2;
    return CanReadAvxStateInUse() && (Xgetbv(1) & kAvxState) != 0;
}

#else

void ClearAvxUpperState() {}
bool CanReadAvxStateInUse() { return false; }
bool AvxUpperStateInUse() { return false; }

#endif
