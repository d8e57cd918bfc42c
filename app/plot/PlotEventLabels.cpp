#include "app/plot/PlotEventLabels.h"

#include <algorithm>
#include <climits>

EventLabelLines::EventLabelLines(int lineCount, int gap_) : ends(size_t(std::max(1, lineCount)), INT_MIN), gap(gap_)
{
}

int EventLabelLines::Place(int x, int width)
{
    size_t line = 0;
    while (line < ends.size() && ends[line] > x)
        ++line;
    // No line is free there: the one whose texts end first is the least covered.
    if (line == ends.size())
        line = size_t(std::min_element(ends.begin(), ends.end()) - ends.begin());
    ends[line] = std::max(ends[line], x + width + gap);
    return int(line);
}
