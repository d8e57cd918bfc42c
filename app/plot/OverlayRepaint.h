#pragma once
#include <vector>

// Columns from .. to - 1 of a strip picture.
struct ColumnSpan
{
    int from = 0;
    int to = 0;

    bool IsEmpty() const { return to <= from; }
    bool Crosses(const ColumnSpan& o) const { return !IsEmpty() && !o.IsEmpty() && from < o.to && o.from < to; }
    ColumnSpan United(const ColumnSpan& o) const;
    bool operator==(const ColumnSpan&) const = default;
};

// Columns of a picture to paint again, kept merged and in ascending order.
class ColumnRanges
{
public:
    void Add(ColumnSpan span);
    bool Crosses(const ColumnSpan& span) const;
    // The parts of `span` outside these ranges, in ascending order.
    std::vector<ColumnSpan> Outside(const ColumnSpan& span) const;
    bool IsEmpty() const { return spans.empty(); }
    const std::vector<ColumnSpan>& Spans() const { return spans; }

private:
    std::vector<ColumnSpan> spans;
};

// What is drawn over the curve (a cursor with its texts, the time between the cursors, an event
// text): antialiased texts drawn twice over themselves turn bold, so an overlay is drawn only onto
// columns just painted afresh, and whole.
struct OverlayState
{
    bool changed = false;  // it would be drawn otherwise than it was
    ColumnSpan painted;    // where its last drawing lies
    ColumnSpan now;        // where it would lie now
};

// Adds to `restore` every column an overlay needs painted afresh: where a changed one was and will
// be, and the whole of any one that the columns to restore cross, until no more are crossed.
// Returns, for each overlay, whether it is to be drawn again.
std::vector<bool> PlanOverlayRepaint(ColumnRanges& restore, const std::vector<OverlayState>& overlays);
