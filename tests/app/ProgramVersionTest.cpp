/*
 * Checks ProgramVersion's text form and VersionPage's handling of a web page's version meta tag.
 * It parses the published value and compares it with the running version, giving newer, up to date
 * or no version. It also checks TagSearch, which finds the tag incrementally across pieces of a
 * page, and trims what it keeps. The search is expected to give the same verdict as parsing the
 * page read so far, at every point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/ProgramVersion.h"

// Lets gtest print a ProgramVersion in failure messages through its Text().
void PrintTo(const ProgramVersion& v, std::ostream* os) { *os << v.Text(); }

namespace {

// Major 1, minor 38, release 1 and build 157; Text() shows release 1 as "b", and release 0 as "a".
const ProgramVersion kRunning{1, 38, 1, 157};

// Puts an unrelated meta tag before the version tag, and encloses the value in double quotes.
std::string Page(const std::string& value)
{
    return "<html><head><meta name=\"description\" content=\"x\">\n<meta name=\"Vantoria\" content=\"" + value +
           "\"></head></html>";
}

TEST(ProgramVersion, TextHasTheReleaseLetterAndTheBuild)
{
    EXPECT_EQ(kRunning.Text(), "1.38b  build: 157");
    EXPECT_EQ((ProgramVersion{2, 0, 0, 3}).Text(), "2.0a  build: 3");
}

TEST(ProgramVersion, PublishedValueAgainstTheRunningVersion)
{
    struct Case
    {
        std::string value;
        std::optional<ProgramVersion> published;
        VersionPage::Result result;
    };
    const Case cases[] = {
        {"Vantoria1.38b_157", ProgramVersion{1, 38, 1, 157}, VersionPage::kUpToDate},
        {"1.38b_157", ProgramVersion{1, 38, 1, 157}, VersionPage::kUpToDate},
        {"1.38B_157", ProgramVersion{1, 38, 1, 157}, VersionPage::kUpToDate},
        {"1.38b_158", ProgramVersion{1, 38, 1, 158}, VersionPage::kNewer},
        {"1.38c_1", ProgramVersion{1, 38, 2, 1}, VersionPage::kNewer},   // the release decides before the build
        {"1.39a_0", ProgramVersion{1, 39, 0, 0}, VersionPage::kNewer},
        {"1.37z_999", ProgramVersion{1, 37, 25, 999}, VersionPage::kUpToDate},
        {"0.99z_9999", ProgramVersion{0, 99, 25, 9999}, VersionPage::kUpToDate},
        {"138b_5", ProgramVersion{138, 0, 1, 5}, VersionPage::kNewer},
        {"1.38bc_157", ProgramVersion{1, 38, 1, 157}, VersionPage::kUpToDate}, // only the first letter counts
        // No usable version.
        {"1.38_157", std::nullopt, VersionPage::kNoVersion},           // no release letter
        {"1.38b157", std::nullopt, VersionPage::kNoVersion},           // no "_"
        {"Vantoria", std::nullopt, VersionPage::kNoVersion},
        {"", std::nullopt, VersionPage::kNoVersion},
        {"_157", std::nullopt, VersionPage::kNoVersion},
        {"vantoria1.38b_157", std::nullopt, VersionPage::kNoVersion},  // the prefix is case-sensitive
        {"1.38b_", std::nullopt, VersionPage::kNoVersion},
        {"1.38b_15x", std::nullopt, VersionPage::kNoVersion},
        {"1.38b_-1", std::nullopt, VersionPage::kNoVersion},
        {"1..38b_1", std::nullopt, VersionPage::kNoVersion},
        {".38b_1", std::nullopt, VersionPage::kNoVersion},
        {"1.b_1", std::nullopt, VersionPage::kNoVersion},
        {"1.38-b_1", std::nullopt, VersionPage::kNoVersion},           // the release is a letter
        {"99999999999b_1", std::nullopt, VersionPage::kNoVersion},     // beyond an int
    };
    for (const Case& c : cases) {
        const std::string page = Page(c.value);
        EXPECT_EQ(VersionPage::PublishedVersion(page), c.published) << c.value;
        EXPECT_EQ(VersionPage::ParseVersionPage(page, kRunning), c.result) << c.value;
    }
}

TEST(ProgramVersion, PagesWithoutAValue)
{
    const std::string pages[] = {
        "",
        "<meta name=\"Vantorecap\" content=\"1.39a_0\">",
        "<meta name='Vantoria' content='1.39a_0'>",
        "<meta name=\"Vantoria\" content=\"1.39a_0", // the value never ends
    };
    for (const std::string& page : pages)
        EXPECT_EQ(VersionPage::ParseVersionPage(page, kRunning), VersionPage::kNoVersion) << page;

    // The first marker is the one read.
    EXPECT_EQ(VersionPage::ParseVersionPage(Page("1.30a_1") + Page("1.39a_0"), kRunning), VersionPage::kUpToDate);
}

// The page in pieces of every size, and cut in two at every place: after each piece, what the search
// kept parses as the page read so far does; it is complete from the value's closing quote on, and
// before the marker it keeps no more than a marker's length.
TEST(ProgramVersion, TagSearchOverPiecesGivesTheResultOfTheWholePage)
{
    const std::string filler(300, 'x');
    const std::string pages[] = {
        Page("1.39a_0"),
        filler + Page("1.38b_157") + filler,
        Page("1.30a_1") + Page("1.39a_0"),                                 // the first marker counts
        filler + "name=\"Vantoria\" name=\"Vantoria\" content=\"2.0a_1\">", // a marker begun twice
        filler + "<meta name=\"Vantoria\" content=\"1.39a_0",               // the value never ends
        filler + "<meta name=\"Vantoria\" content=\"\"" + Page("1.39a_0"),  // an empty value
        filler + "name=\"Vantoria\" content",                               // no marker
        "",
    };
    // Feeds the page in pieces ending at each cut and compares the search with the prefix read so
    // far, after every piece.
    const auto check = [](const std::string& page, const std::vector<size_t>& cuts) {
        VersionPage::TagSearch search;
        size_t begin = 0;
        for (size_t end : cuts) {
            const std::string_view sofar(page.data(), end);
            const bool complete = search.Add(std::string_view(page).substr(begin, end - begin));
            begin = end;
            const size_t marker = sofar.find(VersionPage::kMarker);
            // The value counts as complete once a double quote follows the marker.
            const bool quoted =
                marker != std::string_view::npos && sofar.find('"', marker + VersionPage::kMarker.size()) != sofar.npos;
            ASSERT_EQ(complete, quoted) << end;
            ASSERT_EQ(search.Complete(), quoted) << end;
            ASSERT_EQ(VersionPage::ParseVersionPage(search.Kept(), kRunning),
                      VersionPage::ParseVersionPage(sofar, kRunning))
                << end;
            if (marker == std::string_view::npos) {
                // Before the marker is found, less than a marker's length is kept, so a long page
                // costs no memory.
                ASSERT_LT(search.Kept().size(), VersionPage::kMarker.size()) << end;
            }
        }
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE(page.substr(page.size() > 330 ? 300 : 0, 40));
        // A piece one less than the marker's length, or exactly its length, splits the marker at
        // varying offsets; page.size() + 1 passes the whole page in one piece.
        for (size_t piece : {size_t(1), size_t(2), size_t(7), VersionPage::kMarker.size() - 1, VersionPage::kMarker.size(),
                             size_t(64), page.size() + 1}) {
            std::vector<size_t> cuts;
            // Cut points are the multiples of piece, capped at the page size and ending there; an
            // empty page gives the single cut 0.
            for (size_t end = std::min(piece, page.size()); cuts.empty() || cuts.back() < page.size();
                 end = std::min(end + piece, page.size()))
                cuts.push_back(end);
            check(page, cuts);
        }
        // Cut 0 makes the first piece empty, and cut page.size() makes the second one empty.
        for (size_t cut = 0; cut <= page.size(); ++cut)
            check(page, {cut, page.size()});
    }
}

TEST(ProgramVersion, TagSearchKeepsOnlyTheTagOnceComplete)
{
    VersionPage::TagSearch search;
    // The leading 100000 spaces are not kept, and the tag is still incomplete.
    EXPECT_FALSE(search.Add(std::string(100000, ' ') + "<meta name=\"Vantoria\" con"));
    EXPECT_TRUE(search.Add("tent=\"Vantoria1.39a_0\"> and the rest of the page"));
    // Kept is only the marker, the value and its closing quote; the page's rest is dropped.
    EXPECT_EQ(search.Kept(), std::string(VersionPage::kMarker) + "Vantoria1.39a_0\"");
    // What comes after cannot change it.
    EXPECT_TRUE(search.Add(Page("2.0a_0")));
    EXPECT_EQ(search.Kept(), std::string(VersionPage::kMarker) + "Vantoria1.39a_0\"");
    // Clear restores the empty, incomplete state, ready for a new page.
    search.Clear();
    EXPECT_FALSE(search.Complete());
    EXPECT_TRUE(search.Kept().empty());
}

} // namespace
