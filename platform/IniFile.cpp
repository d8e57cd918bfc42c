#include "platform/IniFile.h"

#include "platform/Ansi.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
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

struct Line
{
    std::string text;                  // the line as written
    std::optional<std::string> key;    // set for "key=value" lines
    std::string value;
};

struct Section
{
    std::string name;       // empty for the lines before the first section header
    bool hasHeader = false;
    std::vector<Line> lines;
};

std::optional<std::string> ReadFileBytes(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    struct stat st{};
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.emplace();
        char buffer[8192];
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

class Document
{
public:
    // A missing file is an empty document; one that exists but cannot be read gives nothing, so that
    // a write never replaces settings it could not see.
    static std::optional<Document> Load(const std::string& fileName)
    {
        const std::optional<std::string> bytes = ReadFileBytes(fileName);
        if (!bytes)
            return std::nullopt;
        Document doc;
        doc.sections.push_back(Section{});
        std::istringstream text(AnsiToUtf8(*bytes));
        std::string raw;
        while (std::getline(text, raw)) {
            if (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            const std::string_view trimmed = Trim(raw);
            if (!trimmed.empty() && trimmed.front() == '[') {
                const size_t close = trimmed.find(']');
                Section s;
                s.name = std::string(Trim(trimmed.substr(1, close == std::string_view::npos ? close : close - 1)));
                s.hasHeader = true;
                doc.sections.push_back(std::move(s));
                continue;
            }
            Line line{raw, std::nullopt, {}};
            const size_t eq = raw.find('=');
            if (!trimmed.empty() && trimmed.front() != ';' && eq != std::string::npos) {
                line.key = std::string(Trim(std::string_view(raw).substr(0, eq)));
                line.value = std::string(Trim(std::string_view(raw).substr(eq + 1)));
            }
            doc.sections.back().lines.push_back(std::move(line));
        }
        return doc;
    }

    Section* FindSection(std::string_view name)
    {
        for (Section& s : sections) {
            if (s.hasHeader && SameText(s.name, name))
                return &s;
        }
        return nullptr;
    }

    Line* FindKey(std::string_view section, std::string_view key)
    {
        Section* s = FindSection(section);
        if (s == nullptr)
            return nullptr;
        for (Line& line : s->lines) {
            if (line.key && SameText(*line.key, key))
                return &line;
        }
        return nullptr;
    }

    void Set(std::string_view section, std::string_view key, std::string_view value)
    {
        const std::string v = OneLine(Trim(value));
        if (Line* line = FindKey(section, Trim(key))) {
            // The key keeps the spelling it has in the file.
            line->text = *line->key + "=" + v;
            line->value = v;
            return;
        }
        Section* s = FindSection(Trim(section));
        if (s == nullptr) {
            Section added;
            added.name = OneLine(Trim(section));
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
        s->lines.insert(at, Line{k + "=" + v, k, v});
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

    std::string Text() const
    {
        std::string out;
        for (const Section& s : sections) {
            if (s.hasHeader)
                out += "[" + s.name + "]\r\n";
            for (const Line& line : s.lines)
                out += line.text + "\r\n";
        }
        return out;
    }

private:
    std::vector<Section> sections;
};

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

// The old file stays whole until the new one is complete on disk.
bool ReplaceFile(const std::string& fileName, const std::string& bytes)
{
    std::string tmp = fileName + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;
    struct stat st{};
    if (::stat(fileName.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), fileName.c_str()) == 0;
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}

template <typename Change>
bool Modify(const std::string& fileName, Change change)
{
    std::lock_guard lock(fileMutex);
    std::optional<Document> doc = Document::Load(fileName);
    if (!doc)
        return false;
    if (!change(*doc))
        return true;
    return ReplaceFile(fileName, Utf8ToAnsi(doc->Text()));
}

std::optional<std::string> Lookup(const std::string& fileName, std::string_view section, std::string_view ident)
{
    std::lock_guard lock(fileMutex);
    std::optional<Document> doc = Document::Load(fileName);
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
    return Modify(fileName, [&](Document& doc) {
        doc.Set(section, ident, value);
        return true;
    });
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
    std::optional<Document> doc = Document::Load(fileName);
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
