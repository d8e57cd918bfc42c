#include "app/TextFileWriter.h"

#include "platform/Ansi.h"
#include "platform/FormatValue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kFlushSize = 64 * 1024;
constexpr int kTimeExactDecimals = 8; // index / 256 never has more
constexpr int kTimeSignificantDigits = 10;

int DigitCount(uint32_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

uint32_t PowerOfTen(int exponent)
{
    uint32_t power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= 10;
    return power;
}

} // namespace

TextFileWriter::~TextFileWriter() { Close(); }

bool TextFileWriter::Create(const std::string& fileName)
{
    Close();
    // Not blocking: a pipe without a reader fails here instead of hanging the caller. A symbolic
    // link of that name is not followed: the export never writes outside its folder.
    const int f = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (f < 0)
        return false;
    struct stat st{};
    // Lock before truncating, so a file that another writer holds is left intact.
    const bool ok = ::fstat(f, &st) == 0 && !S_ISFIFO(st.st_mode) && ::flock(f, LOCK_EX | LOCK_NB) == 0 &&
                    (!S_ISREG(st.st_mode) || ::ftruncate(f, 0) == 0) &&
                    ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK) == 0;
    if (!ok) {
        ::close(f);
        return false;
    }
    fd = f;
    failed = false;
    pending.clear();
    return true;
}

bool TextFileWriter::Flush()
{
    size_t done = 0;
    while (!failed && done < pending.size()) {
        const ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failed = true;
        else
            done += static_cast<size_t>(n);
    }
    pending.clear();
    return !failed;
}

bool TextFileWriter::Write(std::string_view text)
{
    if (!IsOpen() || failed)
        return false;
    pending += Utf8ToAnsi(text);
    return pending.size() < kFlushSize || Flush();
}

bool TextFileWriter::Close()
{
    if (!IsOpen())
        return false;
    Flush();
    struct stat st{};
    // Written data that the disk then refuses shows only in fsync or close.
    if (!failed && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd) != 0)
        failed = true;
    if (::close(fd) != 0)
        failed = true;
    fd = -1;
    return !failed;
}

std::string TextFileWriter::SampleTimeText(uint32_t sampleIndex, int decimals)
{
    decimals = std::clamp(decimals, 0, kTimeExactDecimals);
    // index / 256 has at most 8 decimals, so whole seconds and 10^-8 units are exact.
    uint32_t seconds = sampleIndex / 256;
    uint32_t fraction = sampleIndex % 256 * 390625; // 10^8 / 256
    int dropped = kTimeExactDecimals - decimals;
    if (seconds > 0)
        dropped = std::max(dropped, DigitCount(seconds) + kTimeExactDecimals - kTimeSignificantDigits);
    const uint32_t unit = PowerOfTen(dropped);
    const uint32_t rest = fraction % unit;
    fraction -= rest;
    if (rest * 2 >= unit)
        fraction += unit;
    if (fraction == 100000000) {
        fraction = 0;
        ++seconds;
    }
    char buffer[32];
    if (decimals == 0) {
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(seconds));
    } else {
        const uint32_t shown = fraction / PowerOfTen(kTimeExactDecimals - decimals);
        std::snprintf(buffer, sizeof buffer, "%u%c%0*u", static_cast<unsigned>(seconds), DecimalSeparator(),
                      decimals, static_cast<unsigned>(shown));
    }
    return buffer;
}
