#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "app/ProgramVersion.h"

void PrintTo(const ProgramVersion& v, std::ostream* os) { *os << v.Text(); }

namespace {

const ProgramVersion kRunning{1, 38, 1, 157};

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

} // namespace
