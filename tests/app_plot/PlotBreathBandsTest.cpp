/*
 * Checks how breath bands are laid out in a review window and how breaths are picked by sample.
 * The tests cover three things: the columns where a breath starts, ends inspiration and gives way
 * to the next breath; the tints for selected and marked breaths; and which breaths of a linked
 * list get a band. They also check how a click or a Ctrl-click picks a breath by sample.
 * FakeBreath and BreathList give the functions a doubly linked list in which every breath ends
 * inspiration 100 samples after it starts. The Window fixture fixes the geometry that the expected
 * columns below are worked from.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "app/plot/PlotBreathBands.h"
#include "tests/app_plot/PlotFakes.h"

namespace {

// A breath list as the study links it.
struct FakeBreath
{
    uint32_t start;
    uint32_t endOfInspiration;
    FakeBreath* next = nullptr;
    FakeBreath* previous = nullptr;
    bool selected = false;
    bool marked = false;

    uint32_t GetStart() const { return start; }
    uint32_t GetEndOfInspiration() const { return endOfInspiration; }
    FakeBreath* GetNext() const { return next; }
    FakeBreath* GetPrevious() const { return previous; }
    bool IsSelected() const { return selected; }
    bool IsMarked() const { return marked; }
    void SetSelected(bool on) { selected = on; }
    void SetMarked(bool on) { marked = on; }
};

struct BreathList
{
    explicit BreathList(std::initializer_list<uint32_t> starts)
    {
        for (uint32_t s : starts) {
            // Each breath ends inspiration 100 samples after it starts.
            breaths.push_back(FakeBreath{s, s + 100});
            if (breaths.size() > 1) {
                // Links the new breath with the one before it, so First() reaches every breath
                // through GetNext().
                breaths[breaths.size() - 2].next = &breaths.back();
                breaths.back().previous = &breaths[breaths.size() - 2];
            }
        }
    }
    FakeBreath* First() { return &breaths.front(); }
    // A deque keeps references to earlier elements valid across push_back, so the next and
    // previous pointers set in the constructor stay good as the list grows.
    std::deque<FakeBreath> breaths;
};

// A window 400 px wide, margin 40, 8 samples per pixel, from sample 1000 on.
struct Window
{
    Window()
    {
        geometry.SetTimeScale(3);
        geometry.displayMode = PlotDisplayMode::Window;
        geometry.windowStart = 1000;
    }
    FixedArea area{400, 200};
    VectorSamples samples;
    PlotGeometry geometry{area, &samples, 20, 20, 2.0, 40, 0.5};
};

TEST(PlotBreathBands, EdgesStayInsideTheBreathAndThePicture)
{
    struct Case
    {
        const char* what;
        int64_t start, endOfInspiration, nextStart;
        int x1, xi, xn;
    };
    // Columns are 40 + (sample - 1000) / 8, truncated and held to 40..400. So 1100 gives 52, 900
    // is held at 40, and 3900 gives 402, which is held at 400. An end of inspiration of 0 puts xi
    // on x1, and one past the next start puts xi on xn.
    const Case cases[] = {
        {"inside the window", 1080, 1160, 1400, 50, 60, 90},
        {"begins before the window", 900, 1040, 1200, 40, 45, 65},
        {"breathes in before the window", 800, 950, 1100, 40, 40, 52},
        {"end of inspiration never found", 1080, 0, 1400, 50, 50, 90},
        {"never found, begins before the window", 900, 0, 1200, 40, 40, 65},
        {"end of inspiration past the next breath", 1080, 1500, 1400, 50, 90, 90},
        {"runs off the right edge", 3800, 3900, 10000, 390, 400, 400},
    };
    Window w;
    for (const Case& c : cases) {
        const BreathBand b = BandOf(w.geometry, c.start, c.endOfInspiration, c.nextStart, false, false);
        EXPECT_EQ(b.x1, c.x1) << c.what;
        EXPECT_EQ(b.xi, c.xi) << c.what;
        EXPECT_EQ(b.xn, c.xn) << c.what;
    }
}

TEST(PlotBreathBands, SelectedAndMarkedBreathsAreTinted)
{
    struct Case
    {
        bool selected, marked;
        uint32_t expiration, inspiration;
    };
    Window w;
    // The base tints are 0x000000 and 0x202020. Selection adds 0x555555 and marking adds 0x200000
    // to both, so the two together give 0x755555 and 0x957575.
    for (const Case& c : {Case{false, false, 0x000000, 0x202020}, Case{true, false, 0x555555, 0x757575},
                          Case{false, true, 0x200000, 0x402020}, Case{true, true, 0x755555, 0x957575}}) {
        const BreathBand b = BandOf(w.geometry, 1080, 1160, 1400, c.selected, c.marked);
        EXPECT_EQ(b.expiration, c.expiration) << c.selected << c.marked;
        EXPECT_EQ(b.inspiration, c.inspiration) << c.selected << c.marked;
    }
}

// The window shows the breath it starts in and every later one that begins before its end; the
// newest breath, still open, gets no band.
TEST(PlotBreathBands, TheWindowShowsTheBreathsItCovers)
{
    struct Case
    {
        uint32_t windowStart;
        std::vector<int> firstColumns;
    };
    // With window start 0, the breaths at 500, 900, 1500 and 2000 show at 40 + s / 8: 102, 152,
    // 227 and 290. With start 3000 only the breath from 2000 covers it, at column 40. With start
    // 4100 only the newest breath covers it, and it gets no band.
    const Case cases[] = {
        {1000, {40, 102, 165}},
        {0, {102, 152, 227, 290}},
        {3000, {40}},
        {4100, {}},
    };
    BreathList list{500, 900, 1500, 2000, 4000};
    for (const Case& c : cases) {
        Window w;
        w.geometry.windowStart = c.windowStart;
        std::vector<int> columns;
        ForEachBreathBand(w.geometry, list.First(), [&](const BreathBand& b) { columns.push_back(b.x1); });
        EXPECT_EQ(columns, c.firstColumns) << c.windowStart;
    }
}

TEST(PlotBreathBands, AClickSelectsOneBreathAndACtrlClickMarksIt)
{
    BreathList list{500, 900, 1500, 4000};
    // Sample 1499 is the last one of the breath from 900, since the next breath starts at 1500.
    SelectBreathAtSample(list.First(), 1499);
    EXPECT_TRUE(list.breaths[1].selected);
    // Picking another breath clears the earlier selection, so one breath at most is selected.
    SelectBreathAtSample(list.First(), 1500);
    EXPECT_FALSE(list.breaths[1].selected);
    EXPECT_TRUE(list.breaths[2].selected);
    SelectBreathAtSample(list.First(), 4000);  // the newest breath is not selectable
    for (const FakeBreath& b : list.breaths)
        EXPECT_FALSE(b.selected);
    ToggleBreathMarkAtSample(list.First(), 900);
    ToggleBreathMarkAtSample(list.First(), 400);  // before the first breath: none
    EXPECT_TRUE(list.breaths[1].marked);
    // Sample 1000 lies in the same breath from 900, so this toggles its mark off again.
    ToggleBreathMarkAtSample(list.First(), 1000);
    EXPECT_FALSE(list.breaths[1].marked);
}

}  // namespace
