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

} // namespace
