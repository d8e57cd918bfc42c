/*
 * Checks the texts drawn by the plot cursors: the unit and decimals for each strip kind, the
 * cursor time in seconds or h:m:s, and the ratio of two differences. It also checks where
 * FitCursorTexts shifts text boxes so they lie whole on the strip and clear of other texts. Each
 * test is table driven, and every row names its inputs in the failure message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/plot/PlotCursorTexts.h"

namespace {

TEST(PlotCursorTexts, UnitAndDecimalsFollowTheStripKind)
{
    struct Case
    {
        StripIndex kind;
        int co2Unit;
        std::string unit;
        int decimals;
    };
    // Only kCO2 reads the CO2 unit: 0 gives mmHg, 1 gives kPa and any other value gives no unit.
    // The other kinds ignore it, and volume alone shows no decimals.
    const Case cases[] = {
        {kFlow, 0, "L/min", 1},    {kVolume, 0, "mL", 0},  {kPaw, 0, "cmH2O", 1}, {kPes, 0, "cmH2O", 1},
        {kPtransp, 0, "cmH2O", 1}, {kPga, 0, "cmH2O", 1},  {kPdi, 0, "cmH2O", 1}, {kCO2, 0, "mmHg", 1},
        {kCO2, 1, "kPa", 1},       {kCO2, 2, "", 1},       {kCO2, 7, "", 1},      {kVolume, 1, "mL", 0},
    };
    for (const Case& c : cases) {
        const CursorUnit u = CursorUnitOf(c.kind, c.co2Unit);
        EXPECT_EQ(u.text, c.unit) << c.kind << " " << c.co2Unit;
        EXPECT_EQ(u.decimals, c.decimals) << c.kind;
    }
}

TEST(PlotCursorTexts, CursorTimesInBothFormats)
{
    struct Case
    {
        double seconds;
        bool hms;
        std::string text;
    };
    // Times are cut, not rounded, to hundredths: 5.259 gives 5.25 and 59.999 gives 59.99. The
    // h:m:s form leaves out leading zero hours and minutes, and a negative time reads 0.00.
    const Case cases[] = {
        {65.0, true, "1:05.00"},       {65.0, false, "65.00"},     {5.259, true, "5.25"},
        {3725.5, true, "1:02:05.50"},  {3725.5, false, "3725.50"}, {0.0, true, "0.00"},
        {36000.0, true, "10:00:00.00"}, {59.999, true, "59.99"},   {-3.0, false, "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorTimeText(c.seconds, c.hms), c.text) << c.seconds << (c.hms ? " h:m:s" : " s");
}

TEST(PlotCursorTexts, RatioOfTheDifferences)
{
    struct Case
    {
        double pes, paw;
        std::string text;
    };
    // The ratio is pes over paw with two decimals, so -4 / -8 gives 0.50. A zero in either one
    // gives three spaces instead of a number.
    const Case cases[] = {
        {-4.0, -8.0, "0.50"}, {3.0, -1.5, "-2.00"}, {12.5, 0.5, "25.00"}, {0.0, 5.0, "   "}, {5.0, 0.0, "   "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeltaRatioText(c.pes, c.paw), c.text) << c.pes << " / " << c.paw;
}

// Texts 30 columns wide and 10 rows high by a cursor on a strip of columns 10..199: each at its own
// place when whole there, else the nearest whole place clear of the others, else moved inside.
TEST(PlotCursorTexts, TextsGoWhereTheyLieWholeNearestToTheirPlace)
{
    struct Case
    {
        const char* what;
        int x;
        int bottom;  // of the strip
        std::vector<TextArea> keepClear;
        std::vector<int> lefts;  // where the texts are asked for, rows 2..11
        std::vector<TextShift> shifts;
    };
    // A mirrored text ends 5 columns left of the cursor: at x 180 it spans 146..175, so dx is -39.
    // A text kept off another leaves 3 free columns between them, so the second text ends at 142
    // and starts at 113, dx -72. Beside the kept areas it starts at 144, dx 39. Moved inside, it
    // ends on the strip's last column 199, dx -15. A line lower means 14 rows down.
    const Case cases[] = {
        {"room at its own place", 100, 59, {}, {105}, {{0, 0}}},
        {"past the right edge: mirrored", 180, 59, {}, {185}, {{-39, 0}}},
        {"over the axis at the left: mirrored", 30, 59, {}, {-5}, {{41, 0}}},
        {"both sides taken: just beside what is there", 100, 59, {{105, 0, 140, 13}, {60, 0, 99, 13}}, {105}, {{39, 0}}},
        {"its line full: a line lower", 100, 59, {{11, 0, 199, 13}}, {105}, {{0, 14}}},
        {"no whole place free: moved inside", 180, 13, {{10, 0, 199, 13}}, {185}, {{-15, 0}}},
        {"a second text keeps off the first", 180, 29, {}, {185, 185}, {{-39, 0}, {-72, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<TextArea> texts;
        for (int left : c.lefts)
            texts.push_back({left, 2, left + 29, 11});
        const std::vector<TextShift> s = FitCursorTexts(c.x, {10, 0, 199, c.bottom}, c.keepClear, texts, 14, 3);
        ASSERT_EQ(s.size(), c.shifts.size()) << c.what;
        for (size_t i = 0; i < s.size(); ++i) {
            EXPECT_EQ(s[i].dx, c.shifts[i].dx) << c.what << ", text " << i;
            EXPECT_EQ(s[i].dy, c.shifts[i].dy) << c.what << ", text " << i;
        }
    }
}

}  // namespace
