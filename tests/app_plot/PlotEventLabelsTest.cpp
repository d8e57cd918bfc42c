#include "app/plot/PlotEventLabels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Text
{
    int x, width, line;
};

// Texts placed left to right: each on the first line where it clears the ones before it by the
// gap; with no line free, on the line whose texts end first.
TEST(EventLabelLines, TextsCloseTogetherGoOnLinesBelow)
{
    const struct
    {
        const char* what;
        int lines;
        std::vector<Text> texts;
    } cases[] = {
        {"apart", 3, {{100, 50, 0}, {154, 50, 0}, {300, 10, 0}}},
        {"within the gap", 3, {{100, 50, 0}, {153, 50, 1}}},
        {"at one position", 3, {{230, 80, 0}, {230, 60, 1}, {230, 40, 2}}},
        {"a line frees again", 3, {{100, 50, 0}, {120, 50, 1}, {160, 50, 0}, {175, 50, 1}}},
        {"no line free", 2, {{100, 90, 0}, {110, 20, 1}, {120, 50, 1}}},
        {"one line", 1, {{100, 50, 0}, {110, 50, 0}}},
        {"no room", 0, {{100, 50, 0}, {110, 50, 0}}},
    };
    for (const auto& c : cases) {
        EventLabelLines lines(c.lines, 4);
        for (const Text& t : c.texts)
            EXPECT_EQ(lines.Place(t.x, t.width), t.line) << c.what << ", text at " << t.x;
    }
}

// The letters of the cursors' texts are kept clear: a text whose letters would cover them goes to
// the first line where they do not; with none, it is not placed.
TEST(EventLabelLines, TextsKeepClearOfOtherTexts)
{
    // Three lines of 16 rows from row 14; the texts' letters cover rows 2..13 of their line.
    using Area = EventLabelLines::Area;
    const struct
    {
        const char* what;
        std::vector<Area> kept;
        std::vector<Text> texts;
    } cases[] = {
        {"over its letters", {{120, 20, 140, 27}}, {{100, 50, 1}}},
        {"over the next line too", {{120, 20, 140, 43}}, {{100, 50, 2}}},
        {"beyond the gap to its right", {{155, 16, 170, 27}}, {{100, 50, 0}}},
        {"within the gap to its right", {{153, 16, 170, 27}}, {{100, 50, 1}}},
        {"above its letters", {{100, 0, 150, 11}}, {{100, 50, 0}}},
        {"on its top row with the gap", {{100, 0, 150, 12}}, {{100, 50, 1}}},
        {"on every line", {{90, 0, 200, 70}}, {{100, 50, -1}, {300, 50, 0}}},
        {"no line free of texts: the least covered one it can take",
         {{100, 32, 140, 43}},
         {{100, 90, 0}, {100, 20, 2}, {120, 50, 2}}},
    };
    for (const auto& c : cases) {
        EventLabelLines lines(3, 4, 14, 16);
        for (const Area& a : c.kept)
            lines.KeepClear(a);
        for (const Text& t : c.texts)
            EXPECT_EQ(lines.Place(t.x, t.width, 2, 13), t.line) << c.what << ", text at " << t.x;
    }
    // Without its letters' rows a text keeps clear only of the texts before it.
    EventLabelLines lines(3, 4, 14, 16);
    lines.KeepClear({90, 0, 200, 70});
    EXPECT_EQ(lines.Place(100, 50), 0);
}

} // namespace
