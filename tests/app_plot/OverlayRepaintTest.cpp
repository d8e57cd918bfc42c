#include <gtest/gtest.h>

#include "app/plot/OverlayRepaint.h"

namespace {

using Spans = std::vector<ColumnSpan>;

TEST(ColumnRanges, MergeOverlappingAndTouchingSpansInOrder)
{
    ColumnRanges r;
    for (ColumnSpan s : {ColumnSpan{50, 60}, ColumnSpan{10, 20}, ColumnSpan{20, 25}, ColumnSpan{30, 30},
                         ColumnSpan{55, 70}, ColumnSpan{40, 45}})
        r.Add(s);
    EXPECT_EQ(r.Spans(), (Spans{{10, 25}, {40, 45}, {50, 70}}));
    r.Add({0, 100});
    EXPECT_EQ(r.Spans(), (Spans{{0, 100}}));
}

TEST(ColumnRanges, CrossingAndWhatLiesOutside)
{
    ColumnRanges r;
    r.Add({10, 20});
    r.Add({30, 40});
    EXPECT_TRUE(r.Crosses({19, 21}));
    EXPECT_FALSE(r.Crosses({20, 30}));  // columns 20 .. 29 lie between
    EXPECT_FALSE(r.Crosses({15, 15}));  // an empty span crosses nothing
    EXPECT_EQ(r.Outside({0, 50}), (Spans{{0, 10}, {20, 30}, {40, 50}}));
    EXPECT_EQ(r.Outside({12, 35}), (Spans{{20, 30}}));
    EXPECT_TRUE(r.Outside({31, 39}).empty());
}

// Cursor A moves; its old place crosses cursor B's texts, B's texts cross the time between the
// cursors, which crosses nothing else; an event text far away stays as it is, as does an unchanged
// cursor the new columns do not reach.
TEST(OverlayRepaint, ChangedOnesAndAllTheyCrossAreDrawnAgainWhole)
{
    const std::vector<OverlayState> overlays = {
        {true, {100, 180}, {140, 220}},   // A, moved
        {false, {170, 260}, {170, 260}},  // B, crossed by A's old place
        {false, {250, 330}, {250, 330}},  // the time between them, crossed by B
        {false, {400, 440}, {400, 440}},  // an event text
        {false, {40, 90}, {40, 90}},      // touches nothing: column 99 is not A's
    };
    ColumnRanges restore;
    restore.Add({380, 390});  // new samples
    const std::vector<bool> draw = PlanOverlayRepaint(restore, overlays);
    EXPECT_EQ(draw, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_EQ(restore.Spans(), (Spans{{100, 330}, {380, 390}}));
}

TEST(OverlayRepaint, NothingChangedAndNothingPaintedDrawsNothing)
{
    const std::vector<OverlayState> overlays = {{false, {100, 180}, {100, 180}}, {false, {}, {}}};
    ColumnRanges restore;
    EXPECT_EQ(PlanOverlayRepaint(restore, overlays), (std::vector<bool>{false, false}));
    EXPECT_TRUE(restore.IsEmpty());
    // New samples under a cursor's texts: the cursor is drawn again over all its columns.
    restore.Add({150, 160});
    EXPECT_EQ(PlanOverlayRepaint(restore, overlays), (std::vector<bool>{true, false}));
    EXPECT_EQ(restore.Spans(), (Spans{{100, 180}}));
}

}  // namespace
