// A signal text file as the review program loads it: the header's layout, every row replayed through
// the frame encoder and the one frame parser into the review per-frame step. The input is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "review/StudyLoader.h"
#include "tests/fixtures/ReviewRig.h"

namespace {

// The buffers halve within one input.
constexpr uint32_t kSignalCapacity = 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A regular file that never touches the disk.
    const int fd = ::memfd_create("signals.txt", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    if (written == size) {
        ReviewRig rig({}, kSignalCapacity);
        rig.loader.SetStudyFile("/proc/self/fd/" + std::to_string(fd), StudyLoader::FileKind::Text);
        rig.loader.LoadStudy();
    }
    ::close(fd);
    return 0;
}
