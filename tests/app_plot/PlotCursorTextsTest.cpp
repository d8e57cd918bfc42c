#include <gtest/gtest.h>

#include <string>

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
    const Case cases[] = {
        {-4.0, -8.0, "0.50"}, {3.0, -1.5, "-2.00"}, {12.5, 0.5, "25.00"}, {0.0, 5.0, "   "}, {5.0, 0.0, "   "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeltaRatioText(c.pes, c.paw), c.text) << c.pes << " / " << c.paw;
}

}  // namespace
