#include <gtest/gtest.h>

#include "app/plot/PlotCursors.h"
#include "app/plot/PlotGeometry.h"
#include "tests/app_plot/PlotFakes.h"

namespace {

// A review window 400 x 200 px, margin 40, 8 samples per pixel, over a study of samples 0..2999
// whose value is the sample index: column x shows samples from window start + (x - 40) * 8 on.
struct Window
{
    explicit Window(uint32_t start)
    {
        for (int s = 0; s < 3000; ++s)
            samples.values.push_back(s);
        geometry.SetTimeScale(3);
        geometry.displayMode = PlotDisplayMode::Window;
        geometry.windowStart = start;
        geometry.UpdateSampleCount();
    }
    void Click(int x, bool ctrl = false)
    {
        cursors.MouseDown(x, ctrl);
        cursors.MouseMove(x, ctrl);
        cursors.MouseUp();
    }
    // A cursor standing on sample s, as a click or a key leaves it; s < 0: not placed.
    void Put(TPlotCursor& c, int s)
    {
        c = TPlotCursor{};
        if (s >= 0) {
            c.sampleIndex = s;
            c.sampleIndexValid = true;
            c.x = cursors.CursorColumn(uint32_t(s));
        }
    }

    FixedArea area{400, 200};
    VectorSamples samples;
    PlotGeometry geometry{area, &samples, 20, 20, 2.0, 40, 0.5};
    PlotCursors cursors{geometry};
};

// The cursor keys move the left-hand cursor (the right-hand one with rightmost) by whole samples,
// from the sample it stands on, and stop at the first and the last sample of the study.
TEST(PlotCursors, KeysMoveOneCursorWithinTheStudy)
{
    struct Case
    {
        const char* what;
        uint32_t windowStart;
        int a, b;  // samples, -1: not placed
        int delta;
        bool rightmost;
        int movedA, movedB;
    };
    const Case cases[] = {
        {"none placed", 1000, -1, -1, 1, false, -1, -1},
        {"only B placed", 1000, -1, 1500, 1, false, -1, 1501},
        {"the left-hand one", 1000, 1600, 1500, -1, false, 1600, 1499},
        {"the right-hand one", 1000, 1500, 1600, 1, true, 1500, 1601},
        {"one column, left-hand: B", 1000, 1500, 1503, -1, false, 1500, 1502},
        {"one column, right-hand: B", 1000, 1500, 1503, 1, true, 1500, 1504},
        {"a key step within a column", 1000, 1500, -1, 3, false, 1503, -1},
        {"stops at sample 0", 0, 0, 900, -1, false, 0, 900},
        {"stops at the last sample", 2800, 2000, 2999, 1, true, 2000, 2999},
        {"from before the window", 2000, 100, -1, 1, false, 101, -1},
    };
    for (const Case& c : cases) {
        Window w(c.windowStart);
        w.Put(w.cursors.A(), c.a);
        w.Put(w.cursors.B(), c.b);
        w.cursors.MoveBySamples(c.delta, c.rightmost);
        EXPECT_EQ(w.cursors.A().sampleIndex, c.movedA) << c.what;
        EXPECT_EQ(w.cursors.B().sampleIndex, c.movedB) << c.what;
        for (const TPlotCursor* cursor : {&w.cursors.A(), &w.cursors.B()}) {
            if (cursor->sampleIndex >= 0) {
                EXPECT_EQ(cursor->x, w.cursors.CursorColumn(uint32_t(cursor->sampleIndex))) << c.what;
            }
        }
    }

    // A cursor that knows only its column starts from the first sample of that column.
    Window w(1000);
    w.cursors.A().x = 100;
    w.cursors.MoveBySamples(1, false);
    EXPECT_EQ(w.cursors.A().sampleIndex, 1481);
    EXPECT_TRUE(w.cursors.A().sampleIndexValid);
}

TEST(PlotCursors, WindowCursorsStayOnTheirSamples)
{
    Window w(1000);
    TPlotCursor& a = w.cursors.A();
    TPlotCursor& b = w.cursors.B();
    // A press and a release without a move between them place a cursor too.
    w.cursors.MouseDown(100, false);
    w.cursors.MouseUp();
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(a.sampleIndex, 1480);
    // Right of the study's end a click takes the last sample, and the cursor is drawn there.
    w.Click(380);
    EXPECT_EQ(b.sampleIndex, 2999);
    w.cursors.FollowSamples();
    EXPECT_EQ(b.x, 40 + 1999 / 8);

    // The window moves on: A's sample lies before it now, and A stays visible at the margin + 1.
    w.geometry.windowStart = 2000;
    w.cursors.FollowSamples();
    EXPECT_EQ(a.x, 41);
    EXPECT_TRUE(PlotCursors::IsPlaced(a, 40));
    EXPECT_EQ(b.x, 40 + 999 / 8);
    EXPECT_EQ(w.cursors.SampleOf(a), 1480u);

    // A Ctrl-click moves nothing: a cursor the keys put inside a column keeps its sample.
    w.geometry.windowStart = 1000;
    w.cursors.MoveBySamples(3, false);
    EXPECT_EQ(a.sampleIndex, 1483);
    w.Click(101, true);
    EXPECT_EQ(a.sampleIndex, 1483);
    EXPECT_EQ(b.sampleIndex, 2999);
    EXPECT_TRUE(w.cursors.HoverA()) << "while Ctrl is held there";
    w.Click(20);  // left of the margin with both placed: nothing either
    EXPECT_EQ(a.sampleIndex, 1483);

    // A cursor dragged off the strip is removed, however often the strip is drawn meanwhile.
    w.cursors.MouseDown(102, false);
    w.cursors.MouseMove(60, false);
    w.cursors.FollowSamples();
    EXPECT_EQ(a.x, 60);
    w.cursors.MouseMove(10, false);
    w.cursors.FollowSamples();
    EXPECT_EQ(a.x, 10);
    w.cursors.MouseUp();
    EXPECT_EQ(a.x, -1);
    EXPECT_EQ(a.sampleIndex, -1);
    EXPECT_FALSE(a.sampleIndexValid);

    // Removed cursors stay removed when the window moves.
    w.cursors.ClearBoth();
    w.geometry.windowStart = 0;
    w.cursors.FollowSamples();
    EXPECT_EQ(b.x, -1);
    w.cursors.MoveBySamples(1, false);
    EXPECT_EQ(b.x, -1);
}

// The difference is the right-hand value minus the left-hand one, whichever cursor is where.
TEST(PlotCursors, DifferenceAndTimeFollowTheScreenOrder)
{
    for (const auto& [a, b] : {std::pair(1480, 1280), std::pair(1280, 1480)}) {
        Window w(1000);
        w.Put(w.cursors.A(), a);
        w.Put(w.cursors.B(), b);
        EXPECT_EQ(w.cursors.RawDelta(), 200.0) << a;
        EXPECT_EQ(w.cursors.SamplesBetween(), 200u) << a;
        const TPlotCursor& right = a > b ? w.cursors.A() : w.cursors.B();
        const TPlotCursor& left = a > b ? w.cursors.B() : w.cursors.A();
        EXPECT_TRUE(w.cursors.IsRightHand(right) && !w.cursors.IsRightHand(left)) << a;
        EXPECT_TRUE(w.cursors.IsLeftHand(left) && !w.cursors.IsLeftHand(right)) << a;
    }
}

TEST(PlotCursors, CtrlNearACursorHighlightsIt)
{
    Window w(1000);
    w.Click(100);
    EXPECT_FALSE(w.cursors.MouseMove(103, false));
    EXPECT_TRUE(w.cursors.MouseMove(104, true));  // within 4 pixels with Ctrl: a change
    EXPECT_TRUE(w.cursors.HoverA());
    EXPECT_FALSE(w.cursors.MouseMove(96, true));  // still near
    EXPECT_TRUE(w.cursors.MouseMove(95, true));
    EXPECT_FALSE(w.cursors.HoverA());
    EXPECT_FALSE(w.cursors.HoverB());

    // Without a move: Ctrl let go and pressed again, the pointer off the strip.
    w.cursors.MouseMove(102, true);
    EXPECT_TRUE(w.cursors.SetPointer(true, 102, false));
    EXPECT_FALSE(w.cursors.HoverA());
    EXPECT_TRUE(w.cursors.SetPointer(true, 102, true));
    EXPECT_TRUE(w.cursors.HoverA());
    EXPECT_TRUE(w.cursors.SetPointer(false, 102, true));
    EXPECT_FALSE(w.cursors.HoverA());
    // A Ctrl-click far from both cursors highlights neither.
    w.Click(300);
    w.Click(600, true);
    EXPECT_FALSE(w.cursors.HoverA());
    EXPECT_FALSE(w.cursors.HoverB());
}

}  // namespace
