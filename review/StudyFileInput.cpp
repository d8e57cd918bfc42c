/*
 * Reads a file descriptor front to back through a 64 KiB buffer. Every byte that Read copies or
 * Skip passes over is added to the shared counter, so Offset follows the file position for other
 * threads.
 */
#include "review/StudyFileInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {
constexpr size_t kBufferSize = 1 << 16;
}

StudyFileInput::StudyFileInput(int fd_, std::atomic<uint64_t>& counter_)
    : fd(fd_), counter(counter_), buffer(kBufferSize)
{
}

bool StudyFileInput::Read(void* destination, uint64_t size)
{
    auto* out = static_cast<uint8_t*>(destination);
    while (size > 0) {
        // On end of file or an error mid-copy, false is returned with the bytes already copied
        // still counted.
        if (position == end && !Fill())
            return false;
        const uint64_t n = std::min<uint64_t>(size, end - position);
        std::memcpy(out, buffer.data() + position, n);
        Consume(n);
        out += n;
        size -= n;
    }
    return true;
}

bool StudyFileInput::Skip(uint64_t size)
{
    const uint64_t buffered = std::min<uint64_t>(size, end - position);
    Consume(buffered);
    size -= buffered;
    if (size == 0)
        return true;
    if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::lseek(fd, static_cast<off_t>(size), SEEK_CUR) < 0)
        return false;
    // Emptying the buffer makes the next Read fill from the sought position.
    position = end = 0;
    counter.store(counter.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
    return true;
}

bool StudyFileInput::Fill()
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // An interrupted read is retried; an error leaves errno as read set it.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        position = 0;
        end = static_cast<size_t>(n);
        return true;
    }
}

void StudyFileInput::Consume(uint64_t n)
{
    position += n;
    counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}
