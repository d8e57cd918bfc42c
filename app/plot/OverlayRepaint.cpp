/*
 * Keeps the columns to repaint as sorted, disjoint spans, and decides which overlays must be
 * redrawn so that each one is drawn whole over freshly painted columns.
 */
#include "app/plot/OverlayRepaint.h"

#include <algorithm>

ColumnSpan ColumnSpan::United(const ColumnSpan& o) const
{
    if (IsEmpty())
        return o;
    if (o.IsEmpty())
        return *this;
    return {std::min(from, o.from), std::max(to, o.to)};
}

void ColumnRanges::Add(ColumnSpan span)
{
    if (span.IsEmpty())
        return;
    // One pass rebuilds the list: spans wholly to the left stay, the grown new span goes before
    // the first span wholly to the right, and every span touching or overlapping it is merged in;
    // [0,5),[10,15) plus [4,11) gives [0,15).
    std::vector<ColumnSpan> merged;
    merged.reserve(spans.size() + 1);
    bool placed = false;
    for (const ColumnSpan& s : spans) {
        if (s.to < span.from) {
            merged.push_back(s);
        } else if (span.to < s.from) {
            if (!placed)
                merged.push_back(span);
            placed = true;
            merged.push_back(s);
        } else {
            span = span.United(s);
        }
    }
    if (!placed)
        merged.push_back(span);
    spans = std::move(merged);
}

bool ColumnRanges::Crosses(const ColumnSpan& span) const
{
    return std::any_of(spans.begin(), spans.end(), [&](const ColumnSpan& s) { return s.Crosses(span); });
}

std::vector<ColumnSpan> ColumnRanges::Outside(const ColumnSpan& span) const
{
    // Walks the sorted spans and emits each gap from `from`: with spans [2,4),[6,8), the span
    // [0,10) gives [0,2),[4,6),[8,10).
    std::vector<ColumnSpan> parts;
    int from = span.from;
    for (const ColumnSpan& s : spans) {
        if (s.to <= from)
            continue;
        if (s.from >= span.to)
            break;
        if (s.from > from)
            parts.push_back({from, s.from});
        from = std::max(from, s.to);
    }
    if (from < span.to)
        parts.push_back({from, span.to});
    return parts;
}

std::vector<bool> PlanOverlayRepaint(ColumnRanges& restore, const std::vector<OverlayState>& overlays)
{
    std::vector<bool> draw(overlays.size(), false);
    for (size_t i = 0; i < overlays.size(); ++i) {
        if (overlays[i].changed) {
            draw[i] = true;
            restore.Add(overlays[i].painted);
            restore.Add(overlays[i].now);
        }
    }
    // An overlay added here widens `restore`, which may then cross one passed over earlier, so the
    // passes repeat until one of them adds nothing.
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t i = 0; i < overlays.size(); ++i) {
            if (!draw[i] && restore.Crosses(overlays[i].painted)) {
                draw[i] = true;
                restore.Add(overlays[i].painted);
                grew = true;
            }
        }
    }
    return draw;
}
