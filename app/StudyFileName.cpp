/*
 * Builds study file names from a patient name, made harmless as a path part and short enough that
 * the whole name, timestamp and longest export ending included, fits in NAME_MAX bytes.
 */
#include "app/StudyFileName.h"

#include <climits>

namespace {

// The longest ending a file named after a study gets: the review program's parameters export.
constexpr std::string_view kLongestEnding = " Parameters.txt";

} // namespace

std::string SafeFileNamePart(std::string_view name)
{
    std::string out(name);
    bool leading = true;
    // leading stays true only across the dots at the start, so "..x" becomes "__x" while "a.b" is
    // kept.
    for (char& c : out) {
        if (c != '.')
            leading = false;
        if (c == '/' || c == '\0' || (leading && c == '.'))
            c = '_';
    }
    return out;
}

size_t MaxPatientNameBytes(std::string_view timestamp)
{
    // The 1 is the space before the timestamp; when the fixed part already reaches NAME_MAX, no
    // patient name fits and 0 is returned.
    const size_t fixed = 1 + timestamp.size() + kLongestEnding.size();
    return fixed < NAME_MAX ? NAME_MAX - fixed : 0;
}

std::string StudyBasePath(std::string_view folder, std::string_view patientName, std::string_view timestamp)
{
    std::string name = SafeFileNamePart(patientName);
    if (const size_t most = MaxPatientNameBytes(timestamp); name.size() > most) {
        size_t cut = most;
        // Never inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    std::string path(folder);
    path += '/';
    path += name;
    path += ' ';
    path += timestamp;
    return path;
}
