#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// "Loading: 42%": the whole per cent of the bytes read, in 64 bits so that large files cannot
// overflow it; an empty file counts as read.
inline int LoadPercent(uint64_t done, uint64_t total)
{
    if (total == 0 || done >= total)
        return 100;
    return static_cast<int>(done * 100 / total);
}

inline std::string LoadProgressText(int percent)
{
    char text[32];
    std::snprintf(text, sizeof text, "Loading: %d%%", percent);
    return text;
}
