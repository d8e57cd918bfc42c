#pragma once
#include <cstdint>
#include <string>

// Memory the system can still give a process without swapping (MemAvailable of /proc/meminfo),
// bytes; 0 when it cannot tell.
uint64_t AvailableMemoryBytes();
// The same from the text of a meminfo file.
uint64_t AvailableMemoryBytes(const std::string& meminfo);
