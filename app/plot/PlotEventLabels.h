#pragma once
#include <vector>

// Where the event texts of a review window go: one line each, the texts of events close together
// on lines below one another, as a plot's labels would be.
class EventLabelLines
{
public:
    // lineCount: how many lines the strip has room for (at least 1); gap: the pixels kept free
    // between two texts on one line.
    EventLabelLines(int lineCount, int gap);

    // The line (0 the top one) of a text from column x, width pixels wide, placed after the texts
    // before it: the first line on which it clears them, else the line whose texts end first.
    int Place(int x, int width);

private:
    std::vector<int> ends; // per line, the column after its last text and the gap
    int gap;
};
