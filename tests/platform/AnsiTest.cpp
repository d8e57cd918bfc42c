/*
 * Checks conversion between UTF-8 and the Windows-1252 code page. Text the page holds maps both
 * ways, characters it lacks and malformed UTF-8 each become '?', and every nonzero byte comes back
 * unchanged after a trip through UTF-8.
 */
#include "platform/Ansi.h"

#include <gtest/gtest.h>

TEST(Ansi, ConvertsTheCodePageBothWays)
{
    struct Case
    {
        const char* utf8;
        const char* ansi;
    };
    const Case cases[] = {
        {"plain ASCII 123", "plain ASCII 123"},
        {"M\u00fcller \u00e9t\u00e9", "M\xfcller \xe9t\xe9"},
        {"\u20ac \u201cq\u201d \u2013 \u0178", "\x80 \x93q\x94 \x96 \x9f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
        EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << c.utf8;
    }
}

TEST(Ansi, MissingCharactersBecomeQuestionMarks)
{
    // U+0080 has no place in the code page either, although its byte 0x80 holds the euro sign.
    EXPECT_EQ(Utf8ToAnsi("a\u4e2db\U0001F600c\u0080d"), "a?b?c?d");
}

TEST(Ansi, MalformedUtf8BecomesQuestionMarks)
{
    EXPECT_EQ(Utf8ToAnsi("a\xff" "b"), "a?b");
    EXPECT_EQ(Utf8ToAnsi("a\xc3"), "a?");
    EXPECT_EQ(Utf8ToAnsi("a\xe2\x82" "b"), "a?b");
    EXPECT_EQ(Utf8ToAnsi("\xc0\xaf"), "?"); // overlong '/'
    EXPECT_EQ(Utf8ToAnsi("\xed\xa0\x80"), "?"); // surrogate
}

TEST(Ansi, EveryByteSurvivesARoundTrip)
{
    std::string all;
    // Runs from 1 to 255, which includes the bytes the code page leaves unassigned, so these must
    // also map to UTF-8 and back.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}
