#include "platform/SystemMemory.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// cgroup v1 writes its largest page count for "no limit"; nothing real comes near 2^62 bytes.
constexpr uint64_t kNoLimit = uint64_t{1} << 62;

std::optional<uint64_t> Number(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    uint64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

// A path field of mountinfo, with its octal escapes ("\040" for a blank) undone.
std::string Unescaped(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits(field.data() + i + 1, 3);
            unsigned v = 0;
            if (std::from_chars(digits.data(), digits.data() + 3, v, 8).ptr == digits.data() + 3) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The value of one key of a memory.stat text.
std::optional<uint64_t> StatValue(const std::string& stat, const std::string& key)
{
    for (const std::string& line : Split(stat, '\n'))
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ' ')
            return Number(std::string_view(line).substr(key.size() + 1));
    return std::nullopt;
}

// One kind of control group the process is in: where its files are, and their names.
struct Hierarchy
{
    std::string directory; // the process's group
    std::string stop;      // the highest group visible
    const char* limit;
    const char* usage;
    const char* inactiveFile; // key of memory.stat
};

// The mount of each kind (v2, or v1 with the memory controller) and the process's group in it.
std::vector<Hierarchy> Hierarchies(const ReadSystemFile& read)
{
    const std::optional<std::string> groups = read("/proc/self/cgroup");
    const std::optional<std::string> mounts = read("/proc/self/mountinfo");
    if (!groups || !mounts)
        return {};
    std::vector<Hierarchy> found;
    for (const std::string& mount : Split(*mounts, '\n')) {
        // id parent major:minor root mount-point options [optional fields] - type source super-options
        const std::vector<std::string> f = Split(mount, ' ');
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || f.end() - dash < 4)
            continue;
        const std::string& type = dash[1];
        const std::vector<std::string> options = Split(dash[3], ',');
        const bool v2 = type == "cgroup2";
        const bool v1 = type == "cgroup" && std::find(options.begin(), options.end(), "memory") != options.end();
        if (!v1 && !v2)
            continue;
        const std::string root = Unescaped(f[3]);
        const std::string point = Unescaped(f[4]);
        // "hierarchy:controllers:path"; v2's has no controllers.
        for (const std::string& line : Split(*groups, '\n')) {
            const size_t a = line.find(':');
            const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos)
                continue;
            const std::vector<std::string> controllers = Split(line.substr(a + 1, b - a - 1), ',');
            const bool match = v2 ? controllers.empty()
                                  : std::find(controllers.begin(), controllers.end(), "memory") != controllers.end();
            std::string path = line.substr(b + 1);
            // The group as seen below the mount point, which may show a part of the hierarchy only.
            if (root != "/") {
                if (path.compare(0, root.size(), root) != 0 || (path.size() > root.size() && path[root.size()] != '/'))
                    continue;
                path = path.substr(root.size());
            }
            if (!match)
                continue;
            if (!path.empty() && path.back() == '/')
                path.pop_back();
            if (v2)
                found.push_back({point + path, point, "memory.max", "memory.current", "inactive_file"});
            else
                found.push_back({point + path, point, "memory.limit_in_bytes", "memory.usage_in_bytes",
                                 "total_inactive_file"});
        }
    }
    return found;
}

std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

uint64_t AvailableMemoryBytes(const std::string& meminfo)
{
    std::istringstream lines(meminfo);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("MemAvailable:", 0) != 0)
            continue;
        // "MemAvailable:   12345678 kB"
        std::string_view digits = std::string_view(line).substr(13);
        while (!digits.empty() && digits.front() == ' ')
            digits.remove_prefix(1);
        uint64_t kb = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), kb);
        return error == std::errc() && end != digits.data() ? kb * 1024 : 0;
    }
    return 0;
}

std::optional<uint64_t> MemoryLimitLeft(const ReadSystemFile& read)
{
    std::optional<uint64_t> least;
    for (const Hierarchy& h : Hierarchies(read)) {
        // A group's limit binds every group below it: the process's own and each one above it.
        for (std::string dir = h.directory;; dir = dir.substr(0, dir.rfind('/'))) {
            const std::optional<std::string> limitText = read(dir + "/" + h.limit);
            const std::optional<uint64_t> limit = limitText ? Number(*limitText) : std::nullopt; // "max": none
            const std::optional<std::string> usageText = limit ? read(dir + "/" + h.usage) : std::nullopt;
            const std::optional<uint64_t> usage = usageText ? Number(*usageText) : std::nullopt;
            if (limit && usage && *limit < kNoLimit) {
                // File pages not in use are given up before the limit is reached.
                const std::optional<std::string> stat = read(dir + "/memory.stat");
                const uint64_t droppable = stat ? StatValue(*stat, h.inactiveFile).value_or(0) : 0;
                const uint64_t used = *usage - std::min(*usage, droppable);
                const uint64_t left = *limit - std::min(*limit, used);
                least = std::min(least.value_or(left), left);
            }
            if (dir.size() <= h.stop.size() || dir.rfind('/') == std::string::npos)
                break;
        }
    }
    return least;
}

uint64_t AvailableMemoryBytes(const ReadSystemFile& read)
{
    const std::optional<std::string> meminfo = read("/proc/meminfo");
    const uint64_t system = meminfo ? AvailableMemoryBytes(*meminfo) : 0;
    const std::optional<uint64_t> limit = MemoryLimitLeft(read);
    if (!limit)
        return system;
    // 0 would say "not known": a limit that is used up leaves a byte.
    const uint64_t left = std::max<uint64_t>(*limit, 1);
    return system == 0 ? left : std::min(system, left);
}

uint64_t AvailableMemoryBytes() { return AvailableMemoryBytes(ReadFile); }
