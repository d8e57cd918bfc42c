#pragma once
#include <vector>

// Where the event texts of a review window go: one line each, the texts of events close together
// on lines below one another, as a plot's labels would be, and clear of the other texts drawn over
// the strip (the cursors').
class EventLabelLines
{
public:
    // Pixels left..right, top..bottom, all included.
    struct Area
    {
        int left, top, right, bottom;
    };

    // lineCount: how many lines the strip has room for (at least 1); gap: the pixels kept free
    // between two texts. Line l's rows begin at top + l * lineHeight.
    EventLabelLines(int lineCount, int gap, int top = 0, int lineHeight = 1);

    // Letters of another text there, which no event text may cover.
    void KeepClear(const Area& letters);

    // The line (0 the top one) of a text from column x, width pixels wide, placed after the texts
    // before it: the first line on which it clears them, else the line whose texts end first. Its
    // letters cover the rows inkTop..inkBottom of its line: on no line may they cover the areas kept
    // clear; -1 when every line does there.
    int Place(int x, int width, int inkTop, int inkBottom);
    // A text whose letters are not known: it only keeps clear of the texts before it.
    int Place(int x, int width) { return Place(x, width, 0, -1); }

private:
    bool Covers(int line, int x, int width, int inkTop, int inkBottom) const;

    std::vector<int> ends; // per line, the column after its last text and the gap
    std::vector<Area> kept;
    int gap;
    int top, lineHeight;
};
