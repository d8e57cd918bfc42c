#pragma once
#include <cstdint>
#include <string>

// Result codes of the FTDI D2XX calls; 0 is success.
enum D2xxStatus : int
{
    kD2xxOk = 0,
    kD2xxInvalidHandle = 1,
    kD2xxDeviceNotFound = 2,
    kD2xxDeviceNotOpened = 3,
    kD2xxIoError = 4,
    kD2xxInsufficientResources = 5,
    kD2xxInvalidParameter = 6,
};

struct D2xxDeviceInfo
{
    uint32_t flags = 0; // bit 0: opened
    uint32_t type = 0;
    uint32_t id = 0;    // vendor id << 16 | product id
    uint32_t location = 0;
    std::string serialNumber; // at most 15 characters, as in the driver's 16-byte buffer
    std::string description;  // at most 63 characters
};

// The FTDI D2XX calls the monitor link uses, with the driver's names and argument order.
// Handles are small non-negative numbers; -1 is "no handle". Calls on one handle come from one
// thread at a time; enumeration and open/close may come from any thread.
class D2xxDriver
{
public:
    static constexpr int kNoHandle = -1;
    static constexpr uint32_t kPurgeRx = 1;
    static constexpr uint32_t kPurgeTx = 2;

    virtual ~D2xxDriver() = default;

    // Enumerates the devices; the index of the other calls refers to this enumeration.
    virtual int CreateDeviceInfoList(uint32_t& count) = 0;
    virtual int GetDeviceInfoDetail(uint32_t index, D2xxDeviceInfo& info) = 0;
    virtual int Open(int index, int& handle) = 0;
    virtual int Close(int handle) = 0;
    virtual int ResetDevice(int handle) = 0;
    virtual int SetLatencyTimer(int handle, uint8_t ms) = 0;
    virtual int SetBaudRate(int handle, uint32_t baud) = 0;
    virtual int SetDataCharacteristics(int handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity) = 0;
    virtual int SetTimeouts(int handle, uint32_t readMs, uint32_t writeMs) = 0;
    virtual int Purge(int handle, uint32_t mask) = 0;
    // Bytes waiting in the receive queue; failure means the device no longer answers.
    virtual int GetQueueStatus(int handle, uint32_t& rxBytes) = 0;
    // Waits until n bytes have come or the read time-out has passed; received may be below n.
    virtual int Read(int handle, uint8_t* buffer, uint32_t n, uint32_t& received) = 0;
};
