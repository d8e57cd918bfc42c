#pragma once
#include <cstdint>

#include "app/TPlotCursor.h"

struct PlotGeometry;

// The two measurement cursors of a strip: which one a click picks up, where a drag takes it, what
// the cursor keys do with them, the sample each one stands on and what lies between them. In
// window mode a placed cursor stays on its sample when the window moves. Draws nothing.
class PlotCursors
{
public:
    explicit PlotCursors(const PlotGeometry& geometry) : g(geometry) {}

    void MouseDown(int x, bool ctrlHeld);
    // True when the highlight of a cursor came or went.
    bool MouseMove(int x, bool ctrlHeld);
    // Where the pointer is and whether Ctrl is held, as they are now: a cursor is highlighted only
    // while Ctrl is held with the pointer within 4 pixels of it. True when a highlight came or went.
    bool SetPointer(bool overStrip, int x, bool ctrlHeld);
    void MouseUp();
    void Clear(TPlotCursor& cursor);
    void ClearBoth();
    // The cursor keys: the left-hand (or the right-hand) placed cursor moves by delta samples,
    // never before the first sample nor past the last stored one.
    void MoveBySamples(int delta, bool rightmost);
    // Window mode: each placed cursor that is not being dragged goes to the column of its sample.
    void FollowSamples();

    static bool IsPlaced(const TPlotCursor& c, int leftMargin) { return c.x >= leftMargin + 1; }
    bool IsNearOther(const TPlotCursor& c) const;
    // The cursor that carries the name and unit texts, and the one that carries the differences.
    bool IsLeftHand(const TPlotCursor& c) const;
    bool IsRightHand(const TPlotCursor& c) const;
    // The sample a cursor reads: its own in window mode, else the one under its column.
    uint32_t SampleOf(const TPlotCursor& c) const;
    // Raw value under the right-hand cursor minus the one under the left-hand cursor.
    double RawDelta() const;
    uint32_t SamplesBetween() const;
    // Window column of a cursor on sample s; one before the window stays visible at the margin + 1.
    int CursorColumn(uint32_t s) const;

    TPlotCursor& A() { return a; }
    TPlotCursor& B() { return b; }
    const TPlotCursor& A() const { return a; }
    const TPlotCursor& B() const { return b; }
    int IndexOf(const TPlotCursor& c) const { return &c == &b ? 1 : 0; }
    int ActiveIndex() const { return IndexOf(*active); }
    bool HoverA() const { return Hover(a); }
    bool HoverB() const { return Hover(b); }
    bool Hover(const TPlotCursor& c) const;
    int LastMouseX() const { return lastMouseX; }

private:
    // The sample under column x; in window mode kept to the stored samples.
    uint32_t CursorSample(int x) const;
    uint32_t LastSample() const;

    const PlotGeometry& g;
    TPlotCursor a;
    TPlotCursor b;
    TPlotCursor* active = &a;
    int lastMouseX = 0;
    bool pointerOverStrip = false;
    bool ctrl = false;
};
