#include "review/BreathParameterList.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// What the list is sized for once a study is loaded: the last breath's time line, the widest value
// of every line, every breath's comment lines; none of the breaths shows a longer line.
TEST(BreathParameterList, LinesToFitHoldTheLongestOfEveryBreath)
{
    StudyData study;
    TBreath* first = new TBreath(&study, 256, 0, 0, nullptr, nullptr);
    study.AppendBreath(first);
    first->AppendComment("A comment of two lines");
    TBreath* last = new TBreath(&study, 1000000, 0, 1, nullptr, first);
    study.AppendBreath(last);
    const std::vector<std::string> fit = BreathParameterList::LinesToFit(study);
    const auto has = [&](const std::string& line) { return std::find(fit.begin(), fit.end(), line) != fit.end(); };
    EXPECT_TRUE(has("Time: +01:05:06  (3906s)"));
    EXPECT_FALSE(has("Time: +00:00:01  (1s)"));
    EXPECT_TRUE(has(" NUM: 1"));
    EXPECT_TRUE(has("A comment of tw"));
    EXPECT_TRUE(has("o lines"));
    EXPECT_TRUE(has(" DirvingPaw: -8888.8"));
    EXPECT_TRUE(has(" CDYNLUNG: -8888.8"));
    // Every line a breath shows is there, or as long with a narrower value in it.
    for (const TBreath* b : {first, last})
        for (const std::string& line : BreathParameterList::Lines(*b, 160.0, 32.0, 16.0))
            EXPECT_TRUE(has(line) || std::any_of(fit.begin(), fit.end(), [&](const std::string& f) {
                            const size_t colon = line.find(": ");
                            return colon != std::string::npos && f.compare(0, colon + 2, line, 0, colon + 2) == 0;
                        }) || line.size() <= 6)
                << line;
    // A study without breaths: the value lines and the comments caption alone.
    EXPECT_EQ(BreathParameterList::LinesToFit(StudyData()).size(), 34u);
}

} // namespace
