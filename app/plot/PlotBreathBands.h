#pragma once
#include <cstdint>

#include "app/plot/PlotGeometry.h"

// The band of one breath behind a review window's curve: inspiration in columns x1 .. xi - 1,
// expiration in xi .. xn - 1 (x1 <= xi <= xn). Colours are 0x00BBGGRR.
struct BreathBand
{
    int x1;
    int xi;
    int xn;
    uint32_t expiration;
    uint32_t inspiration;
};

constexpr uint32_t kSelectedBandColour = 0x555555;
constexpr uint32_t kMarkedBandTint = 0x200000;
constexpr uint32_t kInspirationBandTint = 0x202020;

// A breath that starts at `start`, ends where the next one starts and breathes in until
// `endOfInspiration` (0 when never found: then it is all expiration).
BreathBand BandOf(const PlotGeometry& g, int64_t start, int64_t endOfInspiration, int64_t nextStart, bool selected,
                  bool marked);

// f(band) for each breath the window shows, from the one the window starts in. The newest breath,
// which has no next one yet, gets no band. Breath: a breath record with GetStart,
// GetEndOfInspiration, GetNext, GetPrevious, IsSelected and IsMarked.
template <typename Breath, typename F>
void ForEachBreathBand(const PlotGeometry& g, Breath* first, F f)
{
    const int64_t ws = g.windowStart;
    const int64_t we = ws + g.VisibleSampleCount();
    Breath* b = first;
    while (b && int64_t(b->GetStart()) < ws)
        b = b->GetNext();
    if (!b)
        return;
    if (b->GetPrevious())
        b = b->GetPrevious();
    for (Breath* next; b && (next = b->GetNext()) && int64_t(b->GetStart()) < we; b = next)
        f(BandOf(g, b->GetStart(), b->GetEndOfInspiration(), next->GetStart(), b->IsSelected(), b->IsMarked()));
}

// The breath that holds sample s; the newest breath holds none.
template <typename Breath>
Breath* BreathAtSample(Breath* first, uint32_t s)
{
    for (Breath* b = first; b; b = b->GetNext()) {
        const Breath* next = b->GetNext();
        if (next && b->GetStart() <= s && s < next->GetStart())
            return b;
    }
    return nullptr;
}

// A click selects the breath under it and deselects every other one.
template <typename Breath>
void SelectBreathAtSample(Breath* first, uint32_t s)
{
    const Breath* hit = BreathAtSample(first, s);
    for (Breath* b = first; b; b = b->GetNext())
        b->SetSelected(b == hit);
}

// A Ctrl-click marks the breath under it, or unmarks it.
template <typename Breath>
void ToggleBreathMarkAtSample(Breath* first, uint32_t s)
{
    if (Breath* b = BreathAtSample(first, s))
        b->SetMarked(!b->IsMarked());
}
