#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The text of a file by its path; none when it cannot be read. Lets tests give the system's files.
using ReadSystemFile = std::function<std::optional<std::string>(const std::string& path)>;

// Memory the process can still be given, bytes: the smaller of what the system can give without
// swapping (MemAvailable of /proc/meminfo) and what the memory limits of the process's control
// groups still allow, where one is set; 0 when it cannot tell.
uint64_t AvailableMemoryBytes();
uint64_t AvailableMemoryBytes(const ReadSystemFile& read);
// MemAvailable from the text of a meminfo file; 0 when it has none.
uint64_t AvailableMemoryBytes(const std::string& meminfo);
// What the memory limits of the process's control groups still allow (cgroup v2 memory.max less
// memory.current, v1 memory.limit_in_bytes less memory.usage_in_bytes; file pages the system can
// drop count as free), the smallest over the process's group and those above it; none when no
// limit is set.
std::optional<uint64_t> MemoryLimitLeft(const ReadSystemFile& read);
