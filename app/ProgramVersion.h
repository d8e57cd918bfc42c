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

// Looks for the value in a page that arrives in pieces, keeping only what the parse needs: before the
// marker, the last bytes that may begin one; after it, the marker and the value read so far. Kept()
// then parses as the whole page read so far would.
class TagSearch
{
public:
    // Takes the next piece of the page. True once the value's closing quote has arrived: the rest
    // of the page cannot change the result.
    bool Add(std::string_view piece);
    bool Complete() const { return complete; }
    const std::string& Kept() const { return kept; }
    void Clear() { *this = TagSearch(); }

private:
    std::string kept;
    bool found = false;    // kept starts with the marker
    bool complete = false; // kept ends with the value's closing quote
};
} // namespace VersionPage
