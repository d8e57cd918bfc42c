#pragma once
#include <optional>
#include <string>
#include <string_view>

// A program version as the version resource and the maker's product page give it:
// major.minor, the release letter (0 = a, 1 = b, ...) and the build number.
struct ProgramVersion
{
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;

    // The version this program was built as.
    static ProgramVersion Running();

    // "1.38b  build: 157" (two blanks before the word build).
    std::string Text() const;
    // Compared component by component in the order major, minor, release, build.
    bool IsNewerThan(const ProgramVersion& other) const;

    friend bool operator==(const ProgramVersion&, const ProgramVersion&) = default;
};

// The version the product page publishes and how it compares with the running one.
namespace VersionPage
{
// The meta value's marker; the value runs to the next double quote.
inline constexpr std::string_view kMarker = "name=\"Vantoria\" content=\"";
inline constexpr std::string_view kProgramPrefix = "Vantoria";

enum Result : int
{
    kNoVersion = 0, // the page holds no usable version
    kNewer = 1,     // the published version is newer than the running one
    kUpToDate = 2,
};

// The published version of a product page: [Vantoria]major[.minor]<letter>_build. Nothing when
// the marker, the value, the "_", the release letter or a valid decimal number is missing.
std::optional<ProgramVersion> PublishedVersion(std::string_view page);
Result ParseVersionPage(std::string_view page, const ProgramVersion& running);
} // namespace VersionPage
