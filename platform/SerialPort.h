#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Read and write time-outs in the manner of a Windows serial port: a read ends when all bytes have
// come, when the gap after a received byte exceeds the interval, or when the total time
// (per-byte multiplier x bytes asked + constant) has passed. A zero interval or a zero total
// means that limit is not used.
struct SerialTimeouts
{
    uint32_t readIntervalMs = 0;
    uint32_t readTotalMultiplierMs = 0;
    uint32_t readTotalConstantMs = 0;
    uint32_t writeTotalMultiplierMs = 0;
    uint32_t writeTotalConstantMs = 0;
};

enum class SerialStatus
{
    Ok,        // count bytes moved; fewer than asked means the time-out ran out
    HungUp,    // the device went away (unplugged, other end closed)
    Failed,    // any other error; the port may still work
    Cancelled, // the cancel check asked to stop waiting
};

struct SerialResult
{
    SerialStatus status = SerialStatus::Ok;
    size_t count = 0;
};

// A serial port over POSIX termios and poll(), opened exclusively, always in raw mode.
class SerialPort
{
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The ordered port list: the colon-separated paths of VANTORIA_SERIAL_PORTS, then
    // /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* in natural order. Port number n is entry n.
    static std::vector<std::string> PortPaths();
    // The glob patterns of the machine's own ports in the list; tests set none so that they never
    // probe real hardware.
    static void SetSystemPortPatterns(std::vector<std::string> patterns);
    // Entry n of the port list, or empty when there is none.
    static std::string PortPath(int n);

    // Opens for reading and writing, exclusively: fails when another holder (in this or any
    // process) has the port. A missing path fails without side effects.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return fd >= 0; }
    const std::string& Path() const { return path; }

    // Raw mode, the given baud rate, 8 data bits, no parity, one stop bit.
    bool Configure(uint32_t baud);
    void SetTimeouts(const SerialTimeouts& t) { timeouts = t; }

    // Waits are split into slices; between slices cancelCheck (when set) may end the wait.
    void SetCancelCheck(std::function<bool()> check) { cancelCheck = std::move(check); }

    SerialResult Read(uint8_t* buffer, size_t n);
    SerialResult Write(const uint8_t* data, size_t n);
    // Discards pending input and output.
    bool Purge();
    // The port's error query: false when the port is closed, hung up or in error.
    bool CheckStatus() const;

private:
    bool Cancelled() const { return cancelCheck && cancelCheck(); }

    int fd = -1;
    std::string path;
    SerialTimeouts timeouts;
    std::function<bool()> cancelCheck;
};
