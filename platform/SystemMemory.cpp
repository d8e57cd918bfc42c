#include "platform/SystemMemory.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

uint64_t AvailableMemoryBytes(const std::string& meminfo)
{
    std::istringstream lines(meminfo);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("MemAvailable:", 0) != 0)
            continue;
        // "MemAvailable:   12345678 kB"
        const char* digits = line.c_str() + 13;
        char* end = nullptr;
        const unsigned long long kb = std::strtoull(digits, &end, 10);
        return end != digits ? uint64_t(kb) * 1024 : 0;
    }
    return 0;
}

uint64_t AvailableMemoryBytes()
{
    std::ifstream in("/proc/meminfo");
    std::stringstream text;
    text << in.rdbuf();
    return AvailableMemoryBytes(text.str());
}
