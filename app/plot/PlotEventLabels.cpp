/*
 * Gives each event text a line by first fit, and records in ends how far each line's texts reach.
 * A line is free at column x when its texts, with the gap after them, end at or before x, and when
 * the text's ink rows there touch no letters kept clear. Each Place raises the chosen line's end,
 * so any later text that starts left of that end goes to another line.
 */
#include "app/plot/PlotEventLabels.h"

#include <algorithm>
#include <climits>

// Every end starts at INT_MIN, so each line is free for any column; a lineCount below 1 still
// gives one line.
EventLabelLines::EventLabelLines(int lineCount, int gap_, int top_, int lineHeight_)
    : ends(size_t(std::max(1, lineCount)), INT_MIN), gap(gap_), top(top_), lineHeight(lineHeight_)
{
}

void EventLabelLines::KeepClear(const Area& letters) { kept.push_back(letters); }

bool EventLabelLines::Covers(int line, int x, int width, int inkTop, int inkBottom) const
{
    // An empty ink range, such as the 0..-1 of the two-argument Place, covers nothing: such a text
    // is tested against the ends only.
    if (inkBottom < inkTop)
        return false;
    const int y0 = top + line * lineHeight + inkTop, y1 = top + line * lineHeight + inkBottom;
    return std::any_of(kept.begin(), kept.end(), [&](const Area& a) {
        // The text spans the columns x..x+width-1 and the area spans left..right, both widened by
        // the gap on every side.
        return a.left - gap < x + width && x < a.right + 1 + gap && a.top - gap <= y1 && y0 <= a.bottom + gap;
    });
}

int EventLabelLines::Place(int x, int width, int inkTop, int inkBottom)
{
    const int count = int(ends.size());
    int line = 0;
    while (line < count && (ends[size_t(line)] > x || Covers(line, x, width, inkTop, inkBottom)))
        ++line;
    // No line is free there: of those no other text covers, the one whose texts end first is the
    // least covered.
    if (line == count) {
        line = -1;
        for (int l = 0; l < count; ++l)
            if (!Covers(l, x, width, inkTop, inkBottom) && (line < 0 || ends[size_t(l)] < ends[size_t(line)]))
                line = l;
        if (line < 0)
            return -1;
    }
    // max keeps the fallback from moving a line's end back: with an end of 120, a text 40 wide at
    // x 50 and a gap of 3, max(120, 93) stays 120.
    ends[size_t(line)] = std::max(ends[size_t(line)], x + width + gap);
    return line;
}
