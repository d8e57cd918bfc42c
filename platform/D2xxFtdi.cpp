/*
 * Implements the D2XX calls on libftdi1 and libusb. CreateDeviceInfoList snapshots the FTDI
 * devices into a list that the index-based calls, GetDeviceInfoDetail and Open, read under one
 * mutex. Open turns an index into a small integer handle mapped to its own ftdi context, and the
 * per-handle calls look that handle up with Find. libftdi has no receive-queue query, so
 * GetQueueStatus reads what the chip has into the device's pending buffer, and Read serves those
 * bytes before reading more over USB.
 */
#include "platform/D2xxFtdi.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <ftdi.h>
#include <glob.h>
#include <libusb.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The queue query keeps at most this much unread input; older bytes are dropped as an
// overflowing driver queue would.
constexpr size_t kMaxPending = 65536;

// True when a kernel serial node of this USB device is held under an exclusive lock.
bool KernelPortInUse(libusb_device* dev)
{
    // The hub port path, at most 8 levels; an error or depth 0 leaves no path, and the port then
    // counts as free.
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(dev, ports, sizeof ports);
    if (depth <= 0)
        return false;
    // Builds the sysfs name "bus-port.port", e.g. bus 1 with ports 2 and 3 gives "1-2.3".
    std::string name = std::to_string(libusb_get_bus_number(dev)) + "-";
    // Appended piece by piece: GCC 12 at -O3 takes a literal put before a temporary string for
    // an overlapping copy (a false -Wrestrict).
    for (int i = 0; i < depth; ++i) {
        if (i)
            name += '.';
        name += std::to_string(ports[i]);
    }
    // Matches the ttyUSB nodes under any interface of this device.
    const std::string pattern = "/sys/bus/usb/devices/" + name + ":*/ttyUSB*";
    bool inUse = false;
    glob_t g{};
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc && !inUse; ++i) {
            const std::string node = g.gl_pathv[i];
            const std::string dev = "/dev/" + node.substr(node.rfind('/') + 1);
            // O_NONBLOCK keeps the open from waiting on the line; O_NOCTTY keeps the port from
            // becoming the controlling terminal.
            const int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                // EBUSY counts as in use; any other failure, such as no permission, counts as
                // free.
                inUse = errno == EBUSY;
                continue;
            }
            // A lock held elsewhere makes this non-blocking exclusive lock fail; a lock taken here
            // goes away when fd closes right after.
            inUse = flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
        }
    }
    globfree(&g);
    return inUse;
}

// Cuts to max bytes to match the field limits of D2xxDeviceInfo.
void CopyTruncated(std::string& to, const char* from, size_t max)
{
    to.assign(from);
    if (to.size() > max)
        to.resize(max);
}

} // namespace

// May stay null if ftdi_new fails; CreateDeviceInfoList then reports kD2xxInsufficientResources.
D2xxFtdi::D2xxFtdi() { enumeration = ftdi_new(); }

D2xxFtdi::~D2xxFtdi()
{
    // Handles still open are closed before the enumeration context, whose USB context they use.
    for (auto& [handle, device] : opened) {
        ftdi_usb_close(device->ctx);
        ftdi_free(device->ctx);
    }
    if (list)
        ftdi_list_free(&list);
    if (enumeration)
        ftdi_free(enumeration);
}

// The lock covers only the map lookup; the Device is used unlocked afterwards, relying on calls
// for one handle coming from one thread at a time.
D2xxFtdi::Device* D2xxFtdi::Find(int handle)
{
    std::lock_guard lock(mutex);
    const auto it = opened.find(handle);
    return it == opened.end() ? nullptr : it->second.get();
}

// Called only with mutex held; an index past the enumeration gives null, reported as
// kD2xxDeviceNotFound.
libusb_device* D2xxFtdi::DeviceAt(uint32_t index)
{
    return index < devices.size() ? devices[index] : nullptr;
}

int D2xxFtdi::CreateDeviceInfoList(uint32_t& count)
{
    std::lock_guard lock(mutex);
    count = 0;
    if (!enumeration)
        return kD2xxInsufficientResources;
    // A new enumeration frees the old list, so indexes from before now refer to the new one.
    if (list)
        ftdi_list_free(&list);
    devices.clear();
    // Vendor and product 0: every FTDI product id libftdi knows.
    const int found = ftdi_usb_find_all(enumeration, &list, 0, 0);
    if (found < 0)
        return kD2xxIoError;
    // devices keeps the list order, so index i is the i-th list entry.
    for (ftdi_device_list* d = list; d; d = d->next)
        devices.push_back(d->dev);
    count = static_cast<uint32_t>(devices.size());
    return kD2xxOk;
}

int D2xxFtdi::GetDeviceInfoDetail(uint32_t index, D2xxDeviceInfo& info)
{
    std::lock_guard lock(mutex);
    libusb_device* dev = DeviceAt(index);
    if (!dev)
        return kD2xxDeviceNotFound;
    char manufacturer[64] = {};
    char description[64] = {};
    char serial[16] = {};
    // Buffer sizes mirror the driver's fields; CopyTruncated then caps them at 15 and 63
    // characters.
    if (ftdi_usb_get_strings2(enumeration, dev, manufacturer, sizeof manufacturer, description,
                              sizeof description, serial, sizeof serial) < 0)
        return kD2xxIoError;
    libusb_device_descriptor desc{};
    libusb_get_device_descriptor(dev, &desc);
    info = D2xxDeviceInfo{};
    // High byte of bcdDevice, e.g. 0x0600 gives 6.
    info.type = desc.bcdDevice >> 8;
    // E.g. vendor 0x1234 and product 0x5678 give 0x12345678.
    info.id = uint32_t(desc.idVendor) << 16 | desc.idProduct;
    // Bus number above the low four bits, port number in them: bus 1, port 3 gives 0x13.
    info.location = uint32_t(libusb_get_bus_number(dev)) << 4 | libusb_get_port_number(dev);
    CopyTruncated(info.serialNumber, serial, 15);
    CopyTruncated(info.description, description, 63);
    return kD2xxOk;
}

int D2xxFtdi::Open(int index, int& handle)
{
    handle = kNoHandle;
    libusb_device* dev = nullptr;
    {
        std::lock_guard lock(mutex);
        // The extra reference keeps dev alive after the lock is released, even if another thread
        // re-enumerates and frees the list.
        dev = index >= 0 ? DeviceAt(static_cast<uint32_t>(index)) : nullptr;
        if (dev)
            libusb_ref_device(dev);
    }
    if (!dev)
        return kD2xxDeviceNotFound;
    // Checked before opening, so a port held by another program is never taken from the kernel
    // driver.
    if (KernelPortInUse(dev)) {
        libusb_unref_device(dev);
        return kD2xxDeviceNotOpened;
    }
    auto device = std::make_unique<Device>();
    device->ctx = ftdi_new();
    int status = kD2xxInsufficientResources;
    if (device->ctx) {
        // Detaches the kernel serial driver while open; it is reattached on close.
        device->ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        status = ftdi_usb_open_dev(device->ctx, dev) == 0 ? kD2xxOk : kD2xxDeviceNotOpened;
    }
    // The temporary reference is dropped on success and on failure alike.
    libusb_unref_device(dev);
    if (status != kD2xxOk) {
        if (device->ctx)
            ftdi_free(device->ctx);
        return status;
    }
    std::lock_guard lock(mutex);
    // Handles count up from 0 and are not reused during the driver's life.
    handle = nextHandle++;
    opened.emplace(handle, std::move(device));
    return kD2xxOk;
}

int D2xxFtdi::Close(int handle)
{
    // Removed from the map under the lock but closed outside it, so a slow USB close does not hold
    // up lookups on other handles.
    std::unique_ptr<Device> device;
    {
        std::lock_guard lock(mutex);
        const auto it = opened.find(handle);
        if (it == opened.end())
            return kD2xxInvalidHandle;
        device = std::move(it->second);
        opened.erase(it);
    }
    ftdi_usb_close(device->ctx);
    ftdi_free(device->ctx);
    return kD2xxOk;
}

int D2xxFtdi::ResetDevice(int handle)
{
    Device* d = Find(handle);
    if (!d)
        return kD2xxInvalidHandle;
    // Bytes buffered by GetQueueStatus date from before the reset and are dropped.
    d->pending.clear();
    return ftdi_usb_reset(d->ctx) == 0 ? kD2xxOk : kD2xxIoError;
}

int D2xxFtdi::SetLatencyTimer(int handle, uint8_t ms)
{
    Device* d = Find(handle);
    if (!d)
        return kD2xxInvalidHandle;
    return ftdi_set_latency_timer(d->ctx, ms) == 0 ? kD2xxOk : kD2xxIoError;
}

int D2xxFtdi::SetBaudRate(int handle, uint32_t baud)
{
    Device* d = Find(handle);
    if (!d)
        return kD2xxInvalidHandle;
    return ftdi_set_baudrate(d->ctx, static_cast<int>(baud)) == 0 ? kD2xxOk : kD2xxIoError;
}

int D2xxFtdi::SetDataCharacteristics(int handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity)
{
    Device* d = Find(handle);
    if (!d)
        return kD2xxInvalidHandle;
    // Only 7 or 8 data bits, stopBits 0 (one) or 2 (two), and parity 0..4, which is cast straight
    // to libftdi's enum.
    if ((wordLength != 7 && wordLength != 8) || (stopBits != 0 && stopBits != 2) || parity > 4)
        return kD2xxInvalidParameter;
    const auto bits = wordLength == 7 ? BITS_7 : BITS_8;
    const auto stop = stopBits == 0 ? STOP_BIT_1 : STOP_BIT_2;
    return ftdi_set_line_property(d->ctx, bits, stop, static_cast<ftdi_parity_type>(parity)) == 0
               ? kD2xxOk
               : kD2xxIoError;
}

int D2xxFtdi::SetTimeouts(int handle, uint32_t readMs, uint32_t writeMs)
{
    Device* d = Find(handle);
    if (!d)
        return kD2xxInvalidHandle;
    // Bounds the whole Read loop; 0 leaves the USB timeout as it was and makes Read try a single
    // transfer.
    d->readTimeoutMs = readMs;
    // One USB transfer must not outlast the read's own limit when the chip stops answering.
    if (readMs > 0)
        d->ctx->usb_read_timeout = static_cast<int>(readMs);
    d->ctx->usb_write_timeout = static_cast<int>(writeMs);
    return kD2xxOk;
}

int D2xxFtdi::Purge(int handle, uint32_t mask)
{
    Device* d = Find(handle);
    if (!d)
        return kD2xxInvalidHandle;
    // Clears the software buffer too, or old bytes would still come out of Read.
    if (mask & kPurgeRx) {
        d->pending.clear();
        if (ftdi_tciflush(d->ctx) != 0)
            return kD2xxIoError;
    }
    if ((mask & kPurgeTx) && ftdi_tcoflush(d->ctx) != 0)
        return kD2xxIoError;
    return kD2xxOk;
}

int D2xxFtdi::GetQueueStatus(int handle, uint32_t& rxBytes)
{
    rxBytes = 0;
    Device* d = Find(handle);
    if (!d)
        return kD2xxInvalidHandle;
    // libftdi has no queue query: take in what the chip has and count it.
    uint8_t chunk[512];
    // Up to 512 bytes per query; got is 0 when nothing came.
    const int got = ftdi_read_data(d->ctx, chunk, sizeof chunk);
    if (got < 0)
        return kD2xxIoError;
    d->pending.insert(d->pending.end(), chunk, chunk + got);
    // Keeps the newest 65536 bytes: with 65600 pending, the oldest 64 go.
    if (d->pending.size() > kMaxPending)
        d->pending.erase(d->pending.begin(), d->pending.end() - kMaxPending);
    rxBytes = static_cast<uint32_t>(d->pending.size());
    return kD2xxOk;
}

int D2xxFtdi::Read(int handle, uint8_t* buffer, uint32_t n, uint32_t& received)
{
    received = 0;
    Device* d = Find(handle);
    if (!d)
        return kD2xxInvalidHandle;
    // Pending bytes first, in arrival order: with 10 pending and n = 4, four are copied and six
    // stay.
    const uint32_t fromPending = std::min<uint32_t>(n, static_cast<uint32_t>(d->pending.size()));
    std::copy_n(d->pending.begin(), fromPending, buffer);
    d->pending.erase(d->pending.begin(), d->pending.begin() + fromPending);
    received = fromPending;
    // The deadline starts after pending bytes are served; if more are wanted, at least one
    // transfer is tried.
    const auto end = Clock::now() + std::chrono::milliseconds(d->readTimeoutMs);
    // Each empty transfer waits for the chip's latency timer, so this loop does not spin.
    while (received < n) {
        const int got = ftdi_read_data(d->ctx, buffer + received, static_cast<int>(n - received));
        // On error, received still counts the bytes already placed in buffer.
        if (got < 0)
            return kD2xxIoError;
        received += static_cast<uint32_t>(got);
        // Checked after each transfer, so a read can run past the deadline by up to one USB read
        // timeout.
        if (Clock::now() >= end)
            break;
    }
    return kD2xxOk;
}
