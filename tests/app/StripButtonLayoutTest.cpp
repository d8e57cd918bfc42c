#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "app/StripButtonLayout.h"

namespace {

using Cell = StripButtonLayout::Cell;

// Three rows of two while the buttons fit, two rows of three, one row of six; every button in a
// cell of its own, the designed pairs kept together.
TEST(StripButtonLayout, RowsByThePanelsHeight)
{
    struct Case
    {
        int panelHeight, buttonHeight;
        int rows, columns;
        Cell cells[StripButtonLayout::kButtons]; // up, plus, down, minus, autoscale, reset
    };
    const Case cases[] = {
        {60, 17, 3, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {51, 17, 3, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {50, 17, 2, 3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
        {34, 17, 2, 3, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}},
        {33, 17, 1, 6, {{0, 0}, {0, 3}, {0, 1}, {0, 4}, {0, 2}, {0, 5}}},
        {0, 17, 1, 6, {{0, 0}, {0, 3}, {0, 1}, {0, 4}, {0, 2}, {0, 5}}},
        {400, 0, 3, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
    };
    for (const Case& c : cases) {
        const StripButtonLayout l = StripButtonLayout::For(c.panelHeight, c.buttonHeight);
        EXPECT_EQ(l.rows, c.rows) << c.panelHeight;
        EXPECT_EQ(l.columns, c.columns) << c.panelHeight;
        std::set<std::pair<int, int>> taken;
        for (int b = 0; b < StripButtonLayout::kButtons; ++b) {
            const Cell cell = l.CellOf(b);
            EXPECT_EQ(cell, c.cells[b]) << c.panelHeight << " button " << b;
            EXPECT_LT(cell.row, l.rows);
            EXPECT_LT(cell.column, l.columns);
            taken.insert({cell.row, cell.column});
        }
        EXPECT_EQ(taken.size(), size_t(StripButtonLayout::kButtons)) << c.panelHeight;
    }
}

} // namespace
