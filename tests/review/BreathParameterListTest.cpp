#include "review/BreathParameterList.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/StudyData.h"
#include "model/TBreath.h"

namespace {

TEST(BreathParameterList, TimeLineOfTheBreathStart)
{
    const std::pair<unsigned, const char*> cases[] = {
        {0, "Time: +00:00:00  (0s)"},
        {1000000, "Time: +01:05:06  (3906s)"},
        {921599, "Time: +00:59:59  (3599s)"},
        {921600 * 12 + 255, "Time: +12:00:00  (43200s)"},
    };
    for (const auto& [start, text] : cases)
        EXPECT_EQ(BreathParameterList::TimeLine(start), text) << start;
}

TEST(BreathParameterList, CommentInLinesOfFifteenCharacters)
{
    using Lines = std::vector<std::string>;
    const std::pair<std::string, Lines> cases[] = {
        {"", {""}},
        {"short", {"short"}},
        {"exactly fifteen", {"exactly fifteen"}},
        {"twenty characters!!", {"twenty characte", "rs!!"}},
        {std::string(30, 'x'), {std::string(15, 'x'), std::string(15, 'x')}},
        // Characters, not bytes: "é" is two bytes in UTF-8.
        {"\xC3\xA9" + std::string(15, 'a'), {"\xC3\xA9" + std::string(14, 'a'), "a"}},
    };
    for (const auto& [comment, lines] : cases)
        EXPECT_EQ(BreathParameterList::CommentLines(comment), lines) << comment;
}

TEST(BreathParameterList, LinesOfABreath)
{
    StudyData study;
    TBreath breath(&study, 1000000, 0, 7, nullptr, nullptr);
    breath.AppendComment("twenty characters!!");
    const std::vector<std::string> lines = BreathParameterList::Lines(breath, 160.0, 32.0, 16.0);
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[0], " NUM: 7");
    EXPECT_EQ(lines[1], "Time: +01:05:06  (3906s)");
    // Nothing computed yet: every value reads "-".
    EXPECT_EQ(lines[2], " RR: -");
    EXPECT_EQ(lines[4], " Pplat: -");
    EXPECT_EQ(lines[8], " I:E: -");
    EXPECT_EQ(lines[22], " DirvingPaw: -");
    EXPECT_EQ(lines[29], " EtCO2: -");
    EXPECT_EQ(lines[30], " PLei: -");
    EXPECT_EQ(lines[31], " PLee: -");
    // The dispatcher's values come in counts.
    EXPECT_EQ(lines[32], " PeSw: 10.0");
    EXPECT_EQ(lines[33], " PEEPi: 2.0");
    EXPECT_EQ(lines[34], " CDYNLUNG: -");
    EXPECT_EQ(lines[35], " COMMENTS: ");
    EXPECT_EQ(lines[36], "twenty characte");
    EXPECT_EQ(lines[37], "rs!!");
    EXPECT_EQ(BreathParameterList::Lines(breath, 160.0, 32.0, 0.0)[32], " PeSw: -");
}

} // namespace
