/*
 * Checks that ChestWallCompliance starts at 100, steps by one per click and stops at 0 and 32767,
 * and that typed text is taken only as a positive whole number up to 32767, anything else leaving
 * the value as it was.
 */
#include "analysis/ChestWallCompliance.h"

#include <gtest/gtest.h>

namespace {

TEST(ChestWallCompliance, ButtonsAndTypedAnswers)
{
    ChestWallCompliance ccw;
    EXPECT_EQ(ccw.Get(), 100);
    EXPECT_TRUE(ccw.UpClick());
    EXPECT_EQ(ccw.Get(), 101);
    // From 1, one down click reaches 0 and the next is refused.
    ccw.Set(1);
    EXPECT_TRUE(ccw.DownClick());
    EXPECT_FALSE(ccw.DownClick());
    EXPECT_EQ(ccw.Get(), 0);

    using Answer = ChestWallCompliance::Answer;
    struct Case
    {
        const char* text;
        Answer answer;
        int after;
    };
    // The cases share one object and run in order, so a refused answer keeps the last accepted
    // value: 42, then 32767.
    const Case cases[] = {
        {"150", Answer::Accepted, 150}, {" 42 ", Answer::Accepted, 42}, {"0", Answer::NotPositive, 42},
        {"-7", Answer::NotPositive, 42}, {"abc", Answer::NotAnInteger, 42}, {"12.5", Answer::NotAnInteger, 42},
        {"", Answer::NotAnInteger, 42},  {"99999999999", Answer::NotAnInteger, 42},
        // What the forward to the other window carries, and no more.
        {"32767", Answer::Accepted, 32767}, {"32768", Answer::TooLarge, 32767}, {"40000", Answer::TooLarge, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ccw.AcceptText(c.text), c.answer);
        EXPECT_EQ(ccw.Get(), c.after);
    }
    // The last accepted text left the value at the top of its range.
    EXPECT_FALSE(ccw.UpClick()) << "up stops where the forward ends";
    EXPECT_EQ(ccw.Get(), 32767);
}

} // namespace
