// The CO2 sensor's waveform stream as the reader takes it: packet after packet from a serial port
// until the input runs dry. The input is what the sensor sends; it goes through a pseudo-terminal
// in raw mode, as a real port's bytes do.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "acquisition/CapnographProtocol.h"
#include "platform/SerialPort.h"

namespace {

// What a terminal holds before a writer waits.
constexpr size_t kLargestInput = 3000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kLargestInput)
        return 0;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return 0;
    SerialPort port;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || !port.Open(::ptsname(master)) ||
        ConfigureCapnographPort(port) != kCapnographOk) {
        ::close(master);
        return 0;
    }
    // Short waits: once the input is used up, a read ends at once.
    port.SetTimeouts({1, 0, 1, 0, 1});
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(master, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    CapnographStream stream;
    // Every packet takes at least two bytes, so the input runs dry within this many reads.
    for (size_t packet = 0; packet <= size; ++packet)
        if (ReadCapnographPacket(port, stream) == kCapnographPortError)
            break;
    port.Close();
    ::close(master);
    return 0;
}
