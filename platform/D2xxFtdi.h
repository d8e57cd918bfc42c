#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/D2xxDriver.h"

struct ftdi_context;
struct ftdi_device_list;
struct libusb_device;

// The D2XX calls over libftdi1. An FTDI chip whose kernel serial port is held by this or another
// program (an exclusive lock on its /dev/ttyUSB node) counts as in use and does not open, so the
// search never takes a port away from its user; a chip that was opened and closed again goes back
// to the kernel serial driver.
class D2xxFtdi : public D2xxDriver
{
public:
    D2xxFtdi();
    ~D2xxFtdi() override;

    int CreateDeviceInfoList(uint32_t& count) override;
    int GetDeviceInfoDetail(uint32_t index, D2xxDeviceInfo& info) override;
    int Open(int index, int& handle) override;
    int Close(int handle) override;
    int ResetDevice(int handle) override;
    int SetLatencyTimer(int handle, uint8_t ms) override;
    int SetBaudRate(int handle, uint32_t baud) override;
    int SetDataCharacteristics(int handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity) override;
    int SetTimeouts(int handle, uint32_t readMs, uint32_t writeMs) override;
    int Purge(int handle, uint32_t mask) override;
    int GetQueueStatus(int handle, uint32_t& rxBytes) override;
    int Read(int handle, uint8_t* buffer, uint32_t n, uint32_t& received) override;

private:
    struct Device
    {
        ftdi_context* ctx = nullptr;
        uint32_t readTimeoutMs = 0;
        std::vector<uint8_t> pending; // bytes taken in by the queue query, not yet read
    };

    Device* Find(int handle);
    libusb_device* DeviceAt(uint32_t index);

    std::mutex mutex;
    ftdi_context* enumeration = nullptr; // lives as long as the driver: open devices use its USB context
    ftdi_device_list* list = nullptr;
    std::vector<libusb_device*> devices;
    std::map<int, std::unique_ptr<Device>> opened;
    int nextHandle = 0;
};
