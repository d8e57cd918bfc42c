/*
 * Lists, opens and drives serial devices through termios and poll. PortPaths builds the numbered
 * port list from an environment variable and then from glob patterns, which SetSystemPortPatterns
 * may replace under a mutex; PortPath indexes that list. Open takes an exclusive hold on the
 * device, and Configure sets raw 8N1 at a chosen speed. Read and Write then loop over non-blocking
 * I/O, waiting in poll within the stored time-outs, in slices when a cancel check is set. Close
 * releases the hold and resets fd and path, and the destructor calls it.
 */
#include "platform/SerialPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <glob.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A wait is cut into slices this long so a cancel request is seen soon.
constexpr int kSliceMs = 50;

// Natural order: ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b)
{
    // Trailing digits become a number, or -1 when there are none, so "ttyS" sorts before "ttyS0".
    // "ttyUSB10" gives ("ttyUSB", 10) and "ttyUSB2" gives ("ttyUSB", 2), so the prefixes compare
    // first and then 2 < 10.
    auto split = [](const std::string& s) {
        size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
            --i;
        const std::string digits = s.substr(i);
        return std::pair{s.substr(0, i), digits.empty() ? -1L : std::strtol(digits.c_str(), nullptr, 10)};
    };
    return split(a) < split(b);
}

std::vector<std::string> Glob(const char* pattern)
{
    std::vector<std::string> found;
    glob_t g{};
    // A pattern with no match makes glob return nonzero and leaves the list empty; globfree still
    // runs on the zero-initialised g.
    if (glob(pattern, 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i)
            found.emplace_back(g.gl_pathv[i]);
    }
    globfree(&g);
    std::sort(found.begin(), found.end(), NaturalLess);
    return found;
}

// Only these six rates are supported; any other gives B0, which Configure rejects.
speed_t SpeedOf(uint32_t baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

// Rounded up, so a wait never ends just short of its limit and spins.
int MsUntil(Clock::time_point t)
{
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

// Errors after which the device is gone rather than briefly unhappy.
bool IsHangUpError(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EBADF; }

} // namespace

SerialPort::~SerialPort() { Close(); }

namespace {

// Guards the pattern list, which SetSystemPortPatterns and PortPaths may use from different
// threads.
std::mutex patternsMutex;

std::vector<std::string>& SystemPortPatterns()
{
    static std::vector<std::string> patterns{"/dev/ttyUSB*", "/dev/ttyACM*", "/dev/ttyS*"};
    return patterns;
}

} // namespace

void SerialPort::SetSystemPortPatterns(std::vector<std::string> patterns)
{
    std::lock_guard lock(patternsMutex);
    SystemPortPatterns() = std::move(patterns);
}

std::vector<std::string> SerialPort::PortPaths()
{
    std::vector<std::string> paths;
    if (const char* env = std::getenv("VANTORIA_SERIAL_PORTS")) {
        const std::string list = env;
        size_t start = 0;
        // The list "a::b:" yields "a" and "b": empty entries are skipped, and the <= bound handles
        // the text after the last colon.
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            if (end > start)
                paths.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    std::vector<std::string> patterns;
    {
        std::lock_guard lock(patternsMutex);
        // The patterns are copied under the lock so that globbing runs without holding it.
        patterns = SystemPortPatterns();
    }
    for (const std::string& pattern : patterns) {
        for (std::string& p : Glob(pattern.c_str())) {
            // A path named both in the variable and by a pattern keeps its earlier place and is
            // not listed twice.
            if (std::find(paths.begin(), paths.end(), p) == paths.end())
                paths.push_back(std::move(p));
        }
    }
    return paths;
}

std::string SerialPort::PortPath(int n)
{
    const std::vector<std::string> paths = PortPaths();
    // A negative or too-large n gives an empty string, which Open rejects.
    return n >= 0 && static_cast<size_t>(n) < paths.size() ? paths[n] : std::string();
}

bool SerialPort::Open(const std::string& devicePath)
{
    // Closing first releases any earlier device and leaves the port closed if this open fails.
    Close();
    struct stat st{};
    if (devicePath.empty() || stat(devicePath.c_str(), &st) != 0)
        return false;
    // With O_NONBLOCK the open does not wait on modem lines, and later reads and writes return
    // EAGAIN instead of blocking, so poll does all the waiting.
    const int f = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (f < 0)
        return false;
    // TIOCEXCL keeps other openers out, but root ignores it; the lock covers root too.
    if (!isatty(f) || flock(f, LOCK_EX | LOCK_NB) != 0 || ioctl(f, TIOCEXCL) != 0) {
        ::close(f);
        return false;
    }
    // fd and path are set only after every check has passed.
    fd = f;
    path = devicePath;
    return true;
}

void SerialPort::Close()
{
    if (fd >= 0) {
        // Exclusive mode is cleared before the close; the flock lock goes with the descriptor.
        ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    fd = -1;
    path.clear();
}

bool SerialPort::Configure(uint32_t baud)
{
    const speed_t speed = SpeedOf(baud);
    termios t{};
    if (fd < 0 || speed == B0 || tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    // No parity, one stop bit and no hardware flow control; CLOCAL ignores modem control lines.
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    // VMIN and VTIME of 0 make read return at once with whatever is buffered.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0)
        return false;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

SerialResult SerialPort::Read(uint8_t* buffer, size_t n)
{
    SerialResult result;
    if (fd < 0) {
        result.status = SerialStatus::Failed;
        return result;
    }
    const auto start = Clock::now();
    // With a multiplier of 10, n = 5 and a constant of 100, the total is 150 ms. The 64-bit sum
    // cannot overflow.
    const uint64_t totalMs = uint64_t(timeouts.readTotalMultiplierMs) * n + timeouts.readTotalConstantMs;
    const auto totalEnd = start + std::chrono::milliseconds(totalMs);
    Clock::time_point lastByte{};
    while (result.count < n) {
        // The nearer of the total limit and the interval limit (counted from the last byte).
        bool limited = totalMs > 0;
        Clock::time_point end = totalEnd;
        if (timeouts.readIntervalMs > 0 && result.count > 0) {
            const auto intervalEnd = lastByte + std::chrono::milliseconds(timeouts.readIntervalMs);
            end = limited ? std::min(end, intervalEnd) : intervalEnd;
            limited = true;
        }
        if (limited && Clock::now() >= end)
            break;
        // With no limit the wait is -1, which makes poll block until data comes. A cancel check
        // caps every wait at one slice.
        int waitMs = limited ? MsUntil(end) : -1;
        if (cancelCheck && (waitMs < 0 || waitMs > kSliceMs))
            waitMs = kSliceMs;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, waitMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            // An error after some bytes have arrived returns those bytes with status Ok.
            if (result.count == 0)
                result.status = SerialStatus::Failed;
            return result;
        }
        if (r == 0) {
            if (Cancelled()) {
                result.status = SerialStatus::Cancelled;
                return result;
            }
            // A timed-out slice loops back, and the deadline check at the top ends the read.
            continue;
        }
        if (p.revents & POLLNVAL) {
            result.status = SerialStatus::HungUp;
            return result;
        }
        const ssize_t got = ::read(fd, buffer + result.count, n - result.count);
        if (got > 0) {
            result.count += static_cast<size_t>(got);
            lastByte = Clock::now();
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // Readable but nothing to read is the end of the stream: a hang-up. Bytes already
        // received are handed out first; the next read reports it.
        if (result.count > 0)
            return result;
        result.status = got == 0 || IsHangUpError(errno) ? SerialStatus::HungUp : SerialStatus::Failed;
        return result;
    }
    return result;
}

SerialResult SerialPort::Write(const uint8_t* data, size_t n)
{
    SerialResult result;
    if (fd < 0) {
        result.status = SerialStatus::Failed;
        return result;
    }
    // A zero total means no deadline, so the write goes on in slices until it is done, hangs up or
    // is cancelled.
    const uint64_t totalMs = uint64_t(timeouts.writeTotalMultiplierMs) * n + timeouts.writeTotalConstantMs;
    const auto end = Clock::now() + std::chrono::milliseconds(totalMs);
    while (result.count < n) {
        // poll runs only when write makes no progress, for example when the output buffer is full.
        const ssize_t put = ::write(fd, data + result.count, n - result.count);
        if (put > 0) {
            result.count += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) {
            result.status = IsHangUpError(errno) ? SerialStatus::HungUp : SerialStatus::Failed;
            return result;
        }
        int waitMs = totalMs > 0 ? MsUntil(end) : kSliceMs;
        // With 0 ms left the write ends with a short count and status Ok.
        if (totalMs > 0 && waitMs == 0)
            break;
        waitMs = std::min(waitMs, kSliceMs);
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, waitMs) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            result.status = SerialStatus::HungUp;
            return result;
        }
        // Cancel is checked after each wait, even when no deadline is set.
        if (Cancelled()) {
            result.status = SerialStatus::Cancelled;
            return result;
        }
    }
    return result;
}

bool SerialPort::Purge() { return fd >= 0 && tcflush(fd, TCIOFLUSH) == 0; }

bool SerialPort::CheckStatus() const
{
    if (fd < 0)
        return false;
    // With no events asked for, poll reports only hang-up, error or an invalid descriptor.
    pollfd p{fd, 0, 0};
    if (poll(&p, 1, 0) < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return false;
    termios t{};
    // tcgetattr fails once the device is gone, which catches removals that poll did not report.
    return tcgetattr(fd, &t) == 0;
}
