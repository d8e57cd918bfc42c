/*
 * Finds a free file name next to a wanted one and creates the file there. NameBeside puts an
 * addition just before the extension and shortens the name part to fit NAME_MAX. CreateBeside
 * tries the wanted name first, then "name (2)" up to kNamesBeside, and stops at the first file
 * created or at the first error other than EEXIST.
 */
#include "acquisition/StudyFileBeside.h"

#include <cerrno>
#include <climits>

std::string NameBeside(const std::string& path, const std::string& addition)
{
    const size_t slash = path.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot inside the folder part is no extension: "x.d/name" gets the addition at its end, while
    // "a/b.vant" with " (2)" gives "a/b (2).vant".
    if (dot == std::string::npos || dot < nameAt)
        dot = path.size();
    std::string stem = path.substr(0, dot);
    const std::string extension = path.substr(dot);
    const size_t fixed = addition.size() + extension.size();
    // Shortens only when the fixed part alone still fits under NAME_MAX.
    if (stem.size() - nameAt + fixed > NAME_MAX && NAME_MAX > fixed) {
        size_t cut = nameAt + (NAME_MAX - fixed);
        // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut falls at the start of a
        // sequence.
        while (cut > nameAt && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    return stem + addition + extension;
}

std::unique_ptr<StudyFile> CreateBeside(const StudyFileCreator& create, const std::string& name, bool makeFolder,
                                        std::string& madeName, int& error)
{
    for (int n = 1; n <= kNamesBeside; ++n) {
        const std::string candidate = n == 1 ? name : NameBeside(name, " (" + std::to_string(n) + ")");
        if (std::unique_ptr<StudyFile> f = create(candidate, makeFolder, error)) {
            madeName = candidate;
            return f;
        }
        // Only a name that is taken is worth another; anything else fails them all.
        if (error != EEXIST)
            return nullptr;
    }
    return nullptr;
}
