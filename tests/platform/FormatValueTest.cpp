#include "platform/FormatValue.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

class FormatValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = DecimalSeparator();
        SetDecimalSeparator('.');
    }
    void TearDown() override { SetDecimalSeparator(saved); }
    char saved = '.';
};

struct Case
{
    float value;
    int decimals;
    const char* text;
};

} // namespace

TEST_F(FormatValueTest, RoundsOnceOnTheStoredValue)
{
    const Case cases[] = {
        {0.25f, 1, "0.3"},        // exact tie: away from zero
        {0.15f, 1, "0.2"},        // stored as 0.150000006
        {0.45f, 1, "0.4"},        // stored as 0.449999988
        {-0.25f, 1, "-0.3"},
        {-0.45f, 1, "-0.4"},
        {1234.56f, 2, "1235.00"}, // the 4th significant digit comes first
        {0.0124996f, 3, "0.012"}, // the decimals come first; no double rounding
        {0.012345f, 5, "0.01235"},
        {9.9996f, 3, "10.000"},
        {-12.5f, 0, "-13"},
        {7.0f, 2, "7.00"},
        {0.0f, 2, "0.00"},
        {-0.04f, 1, "0.0"},       // rounds to zero: no sign
        {3.0f, -1, "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatValue(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST_F(FormatValueTest, MoreThanFourIntegerDigitsGoScientific)
{
    const Case cases[] = {
        {12345.0f, 1, "1.235E+004"},
        {9999.0f, 1, "9999.0"},
        {9999.5f, 1, "1.000E+004"}, // the carry makes a fifth integer digit
        {-123456.0f, 2, "-1.235E+005"},
        {1.0e10f, 0, "1.000E+010"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatValue(c.value, c.decimals), c.text) << c.value;
}

TEST_F(FormatValueTest, NotComputedIsADash)
{
    EXPECT_EQ(FormatValue(std::numeric_limits<float>::quiet_NaN(), 2), "-");
    EXPECT_EQ(FormatValue(static_cast<float>(std::numeric_limits<double>::quiet_NaN()), 0), "-");
}

TEST_F(FormatValueTest, UsesTheRegionalSeparator)
{
    SetDecimalSeparator(',');
    EXPECT_EQ(FormatValue(0.25f, 1), "0,3");
    EXPECT_EQ(FormatValue(-1234.56f, 2), "-1235,00");
    EXPECT_EQ(FormatValue(12345.0f, 1), "1,235E+004");
}

TEST_F(FormatValueTest, DoublesAreNarrowedToSinglePrecision)
{
    // 0.15 as a double is below the tie; as a float it is above it.
    EXPECT_EQ(FormatValue(0.15, 1), "0.2");
}
