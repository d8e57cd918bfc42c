#pragma once
// What the study-file and signal-text targets share: the input as a file the review program loads,
// held in memory, through the reader, the replay and the review per-frame step into a fresh study.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "review/StudyLoader.h"
#include "tests/fixtures/ReviewRig.h"

inline void LoadInput(const uint8_t* data, size_t size, const char* name, StudyLoader::FileKind kind)
{
    // The buffers halve within one input.
    constexpr uint32_t kSignalCapacity = 512;
    // A regular file that never touches the disk.
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        return;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    if (written == size) {
        ReviewRig rig({}, kSignalCapacity);
        rig.loader.SetStudyFile("/proc/self/fd/" + std::to_string(fd), kind);
        rig.loader.LoadStudy();
    }
    ::close(fd);
}
