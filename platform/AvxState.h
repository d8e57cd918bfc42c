#pragma once
// The upper halves of the AVX registers. Code that ran 256-bit instructions and returned without
// vzeroupper leaves them in use (Qt's AVX2 fills do, so the GUI thread has them in use once it has
// painted), and a thread inherits that state from the thread that created it. On many Intel
// processors every legacy-SSE instruction, which is all this project's own code is compiled to,
// then pays a false dependency on those halves: the per-breath work runs several times slower.

// Clears the upper halves (vzeroupper) when the processor has AVX; nothing otherwise. Costs a few
// cycles: call it where a thread begins and where the GUI thread turns from painting to computing.
void ClearAvxUpperState();

// Whether the processor tells which register state is in use (XGETBV with ECX = 1).
bool CanReadAvxStateInUse();
// The upper halves are in use (bit 2 of XGETBV(1)); false when CanReadAvxStateInUse is false.
bool AvxUpperStateInUse();
