#include "platform/IniFile.h"

#include "platform/Ansi.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Objects of this class may sit on the same file in several threads; a read-modify-write must not
// interleave with another.
std::mutex fileMutex;

std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// A line break inside a name or value would start a new line of the file and could forge keys.
std::string OneLine(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return out;
}

// A line is kept as its bytes; it is decoded per line: UTF-8 when its bytes are valid UTF-8 with
// anything beyond ASCII in them, Windows-1252 otherwise. Files of the code page read as before, and a
// value the code page cannot hold is written in UTF-8 and so survives the round trip.
std::string DecodeLine(std::string_view bytes)
{
    return IsUtf8BeyondAscii(bytes) ? std::string(bytes) : AnsiToUtf8(bytes);
}

std::string EncodeLine(std::string_view utf8)
{
    std::string ansi = Utf8ToAnsi(utf8);
    // In the code page only when it holds the text and the bytes cannot be read back as UTF-8.
    if (AnsiToUtf8(ansi) == utf8 && !IsUtf8BeyondAscii(ansi))
        return ansi;
    return std::string(utf8);
}

struct Line
{
    std::string raw;                   // the line's bytes as in the file
    std::optional<std::string> key;    // set for "key=value" lines; UTF-8
    std::string value;                 // UTF-8
};

struct Section
{
    std::string name;       // UTF-8; empty for the lines before the first section header
    std::string header;     // the header line's bytes, a comment after ']' included
    bool hasHeader = false;
    std::vector<Line> lines;
};

// CR LF, LF and CR each end a line; a last line without an end counts.
std::vector<std::string_view> SplitLines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    size_t begin = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.push_back(bytes.substr(begin, i - begin));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    if (begin < bytes.size())
        lines.push_back(bytes.substr(begin));
    return lines;
}

class Document
{
public:
    static Document Parse(std::string_view bytes)
    {
        Document doc;
        doc.sections.push_back(Section{});
        for (const std::string_view raw : SplitLines(bytes)) {
            const std::string text = DecodeLine(raw);
            const std::string_view trimmed = Trim(text);
            if (!trimmed.empty() && trimmed.front() == '[') {
                const size_t close = trimmed.find(']');
                Section s;
                s.name = std::string(Trim(trimmed.substr(1, close == std::string_view::npos ? close : close - 1)));
                s.header = std::string(raw);
                s.hasHeader = true;
                doc.sections.push_back(std::move(s));
                continue;
            }
            Line line{std::string(raw), std::nullopt, {}};
            const size_t eq = text.find('=');
            if (!trimmed.empty() && trimmed.front() != ';' && eq != std::string::npos) {
                line.key = std::string(Trim(std::string_view(text).substr(0, eq)));
                line.value = std::string(Trim(std::string_view(text).substr(eq + 1)));
            }
            doc.sections.back().lines.push_back(std::move(line));
        }
        return doc;
    }

    const Section* FindSection(std::string_view name) const
    {
        for (const Section& s : sections) {
            if (s.hasHeader && SameText(s.name, name))
                return &s;
        }
        return nullptr;
    }
    Section* FindSection(std::string_view name)
    {
        return const_cast<Section*>(std::as_const(*this).FindSection(name));
    }

    const Line* FindKey(std::string_view section, std::string_view key) const
    {
        const Section* s = FindSection(section);
        if (s == nullptr)
            return nullptr;
        for (const Line& line : s->lines) {
            if (line.key && SameText(*line.key, key))
                return &line;
        }
        return nullptr;
    }
    Line* FindKey(std::string_view section, std::string_view key)
    {
        return const_cast<Line*>(std::as_const(*this).FindKey(section, key));
    }

    // False when the key already holds that value: nothing to write.
    bool Set(std::string_view section, std::string_view key, std::string_view value)
    {
        const std::string v = OneLine(Trim(value));
        if (Line* line = FindKey(section, Trim(key))) {
            if (line->value == v)
                return false;
            // The key keeps the spelling it has in the file.
            line->raw = EncodeLine(*line->key + "=" + v);
            line->value = v;
            return true;
        }
        Section* s = FindSection(Trim(section));
        if (s == nullptr) {
            Section added;
            added.name = OneLine(Trim(section));
            added.header = EncodeLine("[" + added.name + "]");
            added.hasHeader = true;
            sections.push_back(std::move(added));
            s = &sections.back();
        }
        // After the section's last key, so blank lines and comments that follow it stay behind it.
        auto at = s->lines.begin();
        for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
            if (it->key)
                at = std::next(it);
        }
        const std::string k = OneLine(Trim(key));
        s->lines.insert(at, Line{EncodeLine(k + "=" + v), k, v});
        return true;
    }

    bool EraseSection(std::string_view name)
    {
        bool erased = false;
        for (auto it = sections.begin(); it != sections.end();) {
            if (it->hasHeader && SameText(it->name, name)) {
                it = sections.erase(it);
                erased = true;
            } else {
                ++it;
            }
        }
        return erased;
    }

    bool DeleteKey(std::string_view section, std::string_view key)
    {
        Section* s = FindSection(section);
        if (s == nullptr)
            return false;
        const auto before = s->lines.size();
        std::erase_if(s->lines, [&](const Line& l) { return l.key && SameText(*l.key, key); });
        return s->lines.size() != before;
    }

    // The file's bytes: lines that were not changed stay as they were, every line ends in CR LF.
    std::string Bytes() const
    {
        std::string out;
        for (const Section& s : sections) {
            if (s.hasHeader)
                out.append(s.header).append("\r\n");
            for (const Line& line : s.lines)
                out.append(line.raw).append("\r\n");
        }
        return out;
    }

private:
    std::vector<Section> sections;
};

// What tells one version of a file from another: every write here replaces the file (a new inode),
// an edit in place changes the size or the times.
struct Stamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static Stamp Of(const struct stat& st)
    {
        return Stamp{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const Stamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
    // File times are coarse (a clock tick, on some file systems seconds): an edit of the same size
    // made just after the look would leave them as they were. So a file changed in the last
    // moments is looked at again: read and compared, though not parsed when its bytes are the same.
    bool Settled() const
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now.tv_sec - modified.tv_sec > 2;
    }
};

struct Parsed
{
    Stamp stamp;
    std::string bytes;
    Document doc;
};

// Each file is parsed once and again only when it changed, however many objects read it.
std::map<std::string, Parsed, std::less<>> parsedFiles;

std::optional<std::string> ReadRegularFile(const std::string& fileName, struct stat& st)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes;
    // Stamped before the read: a change made while it reads shows at the next look.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.emplace();
        bytes->reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                bytes.reset();
                break;
            }
            if (n == 0)
                break;
            bytes->append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

// A missing file is an empty document. One that exists but is no regular file, or cannot be read,
// gives nothing, so that a write never replaces settings it could not see. Never blocks: a pipe
// in the file's place is refused without being opened.
Document* Load(const std::string& fileName)
{
    struct stat st{};
    if (::stat(fileName.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return nullptr;
        Parsed& p = parsedFiles[fileName];
        if (p.stamp.exists)
            p = Parsed{};
        return &p.doc;
    }
    if (!S_ISREG(st.st_mode))
        return nullptr;
    const auto known = parsedFiles.find(fileName);
    if (known != parsedFiles.end() && known->second.stamp == Stamp::Of(st) && known->second.stamp.Settled())
        return &known->second.doc;

    std::optional<std::string> bytes = ReadRegularFile(fileName, st);
    if (!bytes) {
        parsedFiles.erase(fileName);
        return nullptr;
    }
    Parsed& p = parsedFiles[fileName];
    p.stamp = Stamp::Of(st);
    if (p.bytes != *bytes || p.bytes.empty()) {
        p.doc = Document::Parse(*bytes);
        p.bytes = std::move(*bytes);
    }
    return &p.doc;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A settings file that is a symbolic link stays one: the new file replaces the link's target.
std::string LinkTarget(const std::string& fileName)
{
    namespace fs = std::filesystem;
    fs::path path(fileName);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            break;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.string();
}

bool InGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Read-only as its mode bits say for this user, the owner's, the group's or the others'. Not by
// access(): root may write any file, and a file the user made read-only stays so for root too.
bool ReadOnlyByMode(const struct stat& st)
{
    mode_t write = S_IWOTH;
    if (st.st_uid == ::geteuid())
        write = S_IWUSR;
    else if (InGroup(st.st_gid))
        write = S_IWGRP;
    return (st.st_mode & write) == 0;
}

// The old file stays whole until the new one is complete on disk. A read-only file is not
// replaced, though its folder would allow it: the write fails, as in a folder that cannot be
// written, and the settings changed stay those of this run.
bool ReplaceFile(const std::string& fileName, const std::string& bytes)
{
    const std::string target = LinkTarget(fileName);
    struct stat st{};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && ReadOnlyByMode(st))
        return false;
    std::string tmp = target + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    if (exists)
        ::fchmod(fd, st.st_mode & 07777);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

// change returns false when it left the document as it was: then nothing is written.
template <typename Change>
bool Modify(const std::string& fileName, Change change)
{
    std::lock_guard lock(fileMutex);
    Document* doc = Load(fileName);
    if (!doc)
        return false;
    if (!change(*doc))
        return true;
    std::string bytes = doc->Bytes();
    const bool written = ReplaceFile(fileName, bytes);
    struct stat st{};
    if (written && ::stat(fileName.c_str(), &st) == 0) {
        Parsed& p = parsedFiles[fileName];
        p.stamp = Stamp::Of(st);
        p.bytes = std::move(bytes);
    } else {
        parsedFiles.erase(fileName); // the document no longer matches the disk
    }
    return written;
}

std::optional<std::string> Lookup(const std::string& fileName, std::string_view section, std::string_view ident)
{
    std::lock_guard lock(fileMutex);
    const Document* doc = Load(fileName);
    if (!doc)
        return std::nullopt;
    if (const Line* line = doc->FindKey(section, ident))
        return line->value;
    return std::nullopt;
}

std::optional<int> ParseInteger(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    } else if (s.size() > 1 && s[0] == '$') {
        s.remove_prefix(1);
        base = 16;
    }
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    if (base == 16) {
        // Colours and masks are written as 32-bit patterns.
        if (magnitude > UINT32_MAX)
            return std::nullopt;
        const auto bits = static_cast<uint32_t>(magnitude);
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    if (magnitude > (negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX)))
        return std::nullopt;
    return static_cast<int>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
}

} // namespace

TIniFile::TIniFile(std::string fileName_) : fileName(std::move(fileName_)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) const
{
    return Lookup(fileName, section, ident).value_or(std::string(defaultValue));
}

int TIniFile::ReadInteger(std::string_view section, std::string_view ident, int defaultValue) const
{
    const auto text = Lookup(fileName, section, ident);
    if (!text)
        return defaultValue;
    return ParseInteger(*text).value_or(defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const
{
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view ident, double defaultValue) const
{
    auto text = Lookup(fileName, section, ident);
    if (!text || text->empty())
        return defaultValue;
    for (char& c : *text) {
        if (c == ',')
            c = '.';
    }
    const char* begin = text->data();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size())
        return defaultValue;
    return value;
}

bool TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value)
{
    return Modify(fileName, [&](Document& doc) { return doc.Set(section, ident, value); });
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view ident, int value)
{
    return WriteString(section, ident, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value)
{
    return WriteString(section, ident, value ? "1" : "0");
}

bool TIniFile::WriteFloat(std::string_view section, std::string_view ident, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return WriteString(section, ident, std::string_view(buffer, result.ptr - buffer));
}

bool TIniFile::SectionExists(std::string_view section) const
{
    std::lock_guard lock(fileMutex);
    const Document* doc = Load(fileName);
    return doc && doc->FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const
{
    return Lookup(fileName, section, ident).has_value();
}

bool TIniFile::EraseSection(std::string_view section)
{
    return Modify(fileName, [&](Document& doc) { return doc.EraseSection(section); });
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view ident)
{
    return Modify(fileName, [&](Document& doc) { return doc.DeleteKey(section, ident); });
}
