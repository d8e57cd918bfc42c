#include "app/plot/PlotCursors.h"

#include <algorithm>
#include <cstdlib>

#include "app/plot/PlotGeometry.h"

uint32_t PlotCursors::LastSample() const { return uint32_t(std::max<int64_t>(0, g.EndStored() - 1)); }

uint32_t PlotCursors::CursorSample(int x) const
{
    if (!g.IsWindowMode())
        return g.PixelToSample(x);
    // Right of the study's end a cursor reads the last sample, never one that does not exist.
    return std::min(g.WindowPixelToSample(x), LastSample());
}

int PlotCursors::CursorColumn(uint32_t s) const { return std::max(g.WindowSampleToPixel(s), g.leftMargin + 1); }

// ---- mouse and keys ----

void PlotCursors::MouseDown(int x, bool ctrlHeld)
{
    // A tap on a touch screen comes without a move before it.
    SetPointer(true, x, ctrlHeld);
    // A Ctrl-click marks a breath in the review program; the cursors stay as they are.
    if (ctrlHeld)
        return;
    TPlotCursor* chosen;
    if (a.x <= 0)
        chosen = &a;
    else if (b.x <= 0)
        chosen = &b;
    else if (x < g.leftMargin)
        return;
    else
        chosen = std::abs(x - a.x) < std::abs(x - b.x) ? &a : &b;
    active = chosen;
    chosen->dragging = 1;
    // The press is the drag's first position: a click that does not move still places the cursor.
    chosen->x = x;
    chosen->sampleIndex = int(CursorSample(x));
    chosen->sampleIndexValid = true;
}

bool PlotCursors::Hover(const TPlotCursor& c) const
{
    return pointerOverStrip && ctrl && c.x >= g.leftMargin && std::abs(lastMouseX - c.x) < 5;
}

bool PlotCursors::SetPointer(bool overStrip, int x, bool ctrlHeld)
{
    const bool wasA = HoverA();
    const bool wasB = HoverB();
    pointerOverStrip = overStrip;
    lastMouseX = x;
    ctrl = ctrlHeld;
    return HoverA() != wasA || HoverB() != wasB;
}

bool PlotCursors::MouseMove(int x, bool ctrlHeld)
{
    const bool wasA = HoverA();
    const bool wasB = HoverB();
    SetPointer(true, x, ctrlHeld);
    if (active->dragging) {
        active->x = x;
        if (g.IsWindowMode()) {
            active->sampleIndex = int(CursorSample(x));
            active->sampleIndexValid = true;
        }
    }
    return HoverA() != wasA || HoverB() != wasB;
}

void PlotCursors::MouseUp()
{
    // A click that picked up no cursor (Ctrl-click, or left of the margin) leaves the cursors
    // where they are: a cursor the keys put between two columns keeps its sample.
    if (!active->dragging)
        return;
    active->dragging = 0;
    if (active->x < g.leftMargin) {
        active->x = -1;
        if (g.IsWindowMode()) {
            active->sampleIndex = -1;
            active->sampleIndexValid = false;
        }
    } else {
        active->sampleIndex = int(CursorSample(active->x));
        active->sampleIndexValid = true;
    }
}

void PlotCursors::Clear(TPlotCursor& c)
{
    c.x = -1;
    if (g.IsWindowMode()) {
        c.sampleIndex = -1;
        c.sampleIndexValid = false;
    }
}

void PlotCursors::ClearBoth()
{
    Clear(a);
    Clear(b);
}

void PlotCursors::MoveBySamples(int delta, bool rightmost)
{
    const bool placedA = IsPlaced(a, g.leftMargin);
    const bool placedB = IsPlaced(b, g.leftMargin);
    TPlotCursor* c;
    if (placedA && placedB)
        c = rightmost ? (a.x > b.x ? &a : &b) : (a.x < b.x ? &a : &b);
    else if (placedA)
        c = &a;
    else if (placedB)
        c = &b;
    else
        return;
    const int64_t current =
        c->sampleIndexValid && c->sampleIndex >= 0 ? c->sampleIndex : int64_t(g.WindowPixelToSample(c->x));
    const int64_t index = std::clamp<int64_t>(std::max<int64_t>(current, 0) + delta, 0, LastSample());
    c->x = CursorColumn(uint32_t(index));
    c->sampleIndex = int(index);
    c->sampleIndexValid = true;
}

void PlotCursors::FollowSamples()
{
    if (!g.IsWindowMode())
        return;
    for (TPlotCursor* c : {&a, &b})
        if (c->x >= 0 && !c->dragging && c->sampleIndexValid && c->sampleIndex >= 0)
            c->x = CursorColumn(uint32_t(c->sampleIndex));
}

// ---- what the cursors read ----

bool PlotCursors::IsNearOther(const TPlotCursor& c) const
{
    if (a.x < 0 || b.x < 0)
        return false;
    if (&c == &a)
        return a.x >= b.x && a.x - b.x < 50;
    return b.x > a.x && b.x - a.x < 50;
}

bool PlotCursors::IsLeftHand(const TPlotCursor& c) const
{
    return (a.x >= c.x && b.x >= c.x) || a.x < 1 || b.x < 1;
}

bool PlotCursors::IsRightHand(const TPlotCursor& c) const
{
    return c.x >= 0 && a.x >= 0 && b.x >= 0 && c.x >= a.x && c.x >= b.x;
}

uint32_t PlotCursors::SampleOf(const TPlotCursor& c) const
{
    if (g.IsWindowMode() && c.sampleIndexValid && c.sampleIndex >= 0)
        return uint32_t(c.sampleIndex);
    return g.XToSample(c.x);
}

double PlotCursors::RawDelta() const
{
    const double d = g.Value(SampleOf(a)) - g.Value(SampleOf(b));
    return b.x < a.x ? d : -d;
}

uint32_t PlotCursors::SamplesBetween() const
{
    return uint32_t(std::llabs(int64_t(SampleOf(b)) - int64_t(SampleOf(a))));
}
