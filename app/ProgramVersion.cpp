/*
 * Describes and compares program versions, and reads the version published on a page. The version
 * of the running program comes from build-time macros, and Text formats it for display.
 * IsNewerThan compares major, minor, release and build in that order. VersionPage finds the quoted
 * value after kMarker and splits it into numbers, a release letter and a build, giving nothing
 * when any part is malformed. TagSearch gathers a page that arrives in pieces, keeping just enough
 * bytes to find the marker and its closing quote.
 */
#include "app/ProgramVersion.h"

#include <charconv>
#include <tuple>

#include "Version.h"

namespace {

// Digits only, as the whole text; nothing for an empty text, a sign or a value an int cannot hold.
std::optional<int> Decimal(std::string_view text)
{
    // from_chars would accept a leading minus sign for an int, so the first character is checked
    // to be a digit.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    int value = 0;
    // A value too large for int sets an error, and trailing characters leave end short; both give
    // nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool IsDigitOrDot(char c) { return (c >= '0' && c <= '9') || c == '.'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

ProgramVersion ProgramVersion::Running()
{
    return {VANT_VERSION_MAJOR, VANT_VERSION_MINOR, VANT_VERSION_RELEASE, VANT_VERSION_BUILD};
}

std::string ProgramVersion::Text() const
{
    // The release is written as a letter: release 1 of 2.5 with build 40 reads "2.5b  build: 40".
    return std::to_string(major) + "." + std::to_string(minor) + static_cast<char>('a' + release) +
           "  build: " + std::to_string(build);
}

bool ProgramVersion::IsNewerThan(const ProgramVersion& o) const
{
    // Tuple comparison is lexicographic: 2.5 build 40 is newer than 2.4 build 90, because minor is
    // compared before build.
    return std::tie(major, minor, release, build) > std::tie(o.major, o.minor, o.release, o.build);
}

std::optional<ProgramVersion> VersionPage::PublishedVersion(std::string_view page)
{
    const size_t marker = page.find(kMarker);
    if (marker == std::string_view::npos)
        return std::nullopt;
    std::string_view value = page.substr(marker + kMarker.size());
    const size_t quote = value.find('"');
    // quote == 0 rejects an empty value between the marker and its quote.
    if (quote == std::string_view::npos || quote == 0)
        return std::nullopt;
    value = value.substr(0, quote);
    if (value.substr(0, kProgramPrefix.size()) == kProgramPrefix)
        value.remove_prefix(kProgramPrefix.size());

    const size_t underscore = value.find('_');
    if (underscore == std::string_view::npos)
        return std::nullopt;
    const std::string_view versionPart = value.substr(0, underscore);
    const std::string_view buildText = value.substr(underscore + 1);

    // Example value "3.12c_157": the scan stops at 'c', giving major 3, minor 12, release 2, build
    // 157.
    size_t scanned = 0;
    while (scanned < versionPart.size() && IsDigitOrDot(versionPart[scanned]))
        ++scanned;
    if (scanned == versionPart.size())
        return std::nullopt; // no release letter
    const std::string_view numeric = versionPart.substr(0, scanned);
    const char letter = Lower(versionPart[scanned]);
    // The release is a letter; anything else would give a meaningless release number.
    if (letter < 'a' || letter > 'z')
        return std::nullopt;

    std::optional<int> major, minor;
    // Only the first dot splits the numbers, so "3.12.1c" makes minor "12.1", which Decimal
    // rejects. With no dot, minor is 0. An empty numeric part, as in "c_1", gives no major.
    if (const size_t dot = numeric.find('.'); dot != std::string_view::npos) {
        major = Decimal(numeric.substr(0, dot));
        minor = Decimal(numeric.substr(dot + 1));
    } else {
        major = Decimal(numeric);
        minor = 0;
    }
    const std::optional<int> build = Decimal(buildText);
    if (!major || !minor || !build)
        return std::nullopt;
    return ProgramVersion{*major, *minor, letter - 'a', *build};
}

VersionPage::Result VersionPage::ParseVersionPage(std::string_view page, const ProgramVersion& running)
{
    const std::optional<ProgramVersion> published = PublishedVersion(page);
    if (!published)
        return kNoVersion;
    return published->IsNewerThan(running) ? kNewer : kUpToDate;
}

bool VersionPage::TagSearch::Add(std::string_view piece)
{
    if (complete)
        return true;
    // Only the new bytes are searched: what was kept before holds no marker, or no quote after it.
    size_t from = found ? kept.size() : 0;
    kept.append(piece);
    if (!found) {
        const size_t marker = kept.find(kMarker);
        if (marker == std::string::npos) {
            // A marker split across pieces begins within its own length, less one, of the end.
            const size_t tail = kMarker.size() - 1;
            // Example: for a 10-character marker, the last 9 bytes are kept, which is enough to
            // join a marker split across two pieces.
            if (kept.size() > tail)
                kept.erase(0, kept.size() - tail);
            return false;
        }
        // From here on, kept begins with the marker, so the quote is searched only after the
        // marker's own characters.
        kept.erase(0, marker);
        found = true;
        from = kMarker.size();
    }
    const size_t quote = kept.find('"', from);
    if (quote == std::string::npos)
        return false;
    // kept is cut just after the quote, so it holds exactly the marker, the value and the closing
    // quote, ready for PublishedVersion.
    kept.resize(quote + 1);
    complete = true;
    return true;
}
