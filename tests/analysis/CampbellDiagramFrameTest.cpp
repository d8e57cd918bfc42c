#include <gtest/gtest.h>

#include "analysis/CampbellDiagramFrame.h"

namespace {

// The frame spans the picture's width and, above the result groups, as much of its height as the
// groups and the pressure axis's numbers leave; the origin stays at -70 .. +20 cmH2O's zero.
TEST(CampbellDiagramFrame, TakesTheRoomAboveTheResults)
{
    struct Case
    {
        const char* what;
        int width, height, resultsTop, numbersHeight;
        int bottom;
    };
    const Case cases[] = {
        {"no results: 50 rows from the bottom", 838, 547, 547, 13, 497},
        {"least size, results at row 405", 850, 560, 405, 14, 405 - 4 - 14 - 3},
        {"larger, results at row 785", 1350, 940, 785, 15, 785 - 4 - 15 - 3},
        {"results above the top: a frame of one row", 850, 560, 2, 14, 6},
    };
    for (const Case& c : cases) {
        const CampbellDiagramFrame f = CampbellDiagramFrame::For(c.width, c.height, c.resultsTop, c.numbersHeight, 8, 1);
        EXPECT_EQ(f.left, 5) << c.what;
        EXPECT_EQ(f.right, c.width - 5) << c.what;
        EXPECT_EQ(f.top, 5) << c.what;
        EXPECT_EQ(f.bottom, c.bottom) << c.what;
        EXPECT_EQ(f.y0, f.bottom) << c.what;
        EXPECT_EQ(f.Y(0), f.bottom) << c.what;
        EXPECT_EQ(f.Y(3000), f.top) << c.what;
        // The origin is a whole pixel: the range's ends lie within one of the frame's sides.
        EXPECT_NEAR(f.X(-70 * 8), f.left, 1) << c.what;
        EXPECT_NEAR(f.X(20 * 8), f.right, 1) << c.what;
        EXPECT_EQ(f.x0, int(5 + 70.0 / 90 * (c.width - 10))) << c.what;
    }
}

} // namespace
