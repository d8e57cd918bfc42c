#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/D2xxDriver.h"
#include "platform/SerialPort.h"

class IAcquisitionView;
class LinkWait;
class MonitorParser;

enum ConnectionKind : int
{
    kNoMonitor = 0,
    kMonitorD2xx = 1,
    kMonitorSerial = 2,
};

// Finds the monitor on an FTDI D2XX device or a serial port, checks that it sends monitor frames,
// asks before a running study goes on with a different device, and reads the stream into the
// frame parser. Nothing is ever sent to the monitor.
//
// Threads: the searches run on the connection thread and, for reconnection, on the reading
// thread, one at a time under the link-search lock; ReadMonitorData runs on the reading thread;
// CheckDeviceLink, MarkStudyDevices, DiscardBufferedInput and SetAcquiring on the GUI thread.
class MonitorLink
{
public:
    // Neighbours of the link outside the monitor stream; any may be left empty.
    struct Hooks
    {
        std::function<void()> resetElapsedTime;
        std::function<bool()> capnographPortOpen;
        std::function<void(LinkWait&)> searchCapnograph;
        // The CO2 sensor's latest value.
        std::function<int()> latestCo2;
    };

    // The three identity texts of one kind of link: serial numbers for D2XX, "COM<n>" for ports.
    struct DeviceIds
    {
        std::string study;
        std::string current;
        std::string declined;
        bool operator==(const DeviceIds&) const = default;
    };

    static constexpr const char* kSearching = "Searching for Vantrel device...";
    static constexpr const char* kReady = "Ready to start acquisition.";
    static constexpr const char* kReconnecting = "Trying to reconnect Vantrel device...";
    static constexpr const char* kQuestion =
        "A different Vantrel device was connected.\r\n\r\nDo you want to continue the acquisition with this device?";
    static constexpr const char* kQuestionCaption = "Different Vantrel device detected";
    static constexpr int kPanelSerialNumber = 0;
    static constexpr int kPanelState = 1;
    static constexpr int kPanelPort = 3;
    static constexpr int kSerialPortCount = 45;
    static constexpr int kReadUnits = 8;
    static constexpr int kMaxReadBytes = 136;
    static constexpr int kRetryPauseMs = 500;
    // Between the two purges of a serial link at Start: a few of a USB bridge's latency periods.
    static constexpr int kSecondPurgeMs = 50;

    MonitorLink(D2xxDriver& d2xx, MonitorParser& parser, IAcquisitionView& view, Hooks hooks = {});
    ~MonitorLink();
    MonitorLink(const MonitorLink&) = delete;
    MonitorLink& operator=(const MonitorLink&) = delete;

    // One discovery pass: the monitor (until found), then the CO2 sensor, then Start is offered.
    void SearchDevices(LinkWait& wait);
    // After a link loss: close, search until a monitor is back, offer Start again. False when
    // stopped before a monitor was found.
    bool ReconnectMonitor(LinkWait& wait);

    bool SearchMonitorD2xx(LinkWait& wait);
    bool SearchMonitorSerial(LinkWait& wait);
    bool ConfigureMonitorD2xx(int handle);
    bool ProbeMonitorD2xx(int handle);
    static bool ConfigureMonitorPort(SerialPort& port);
    static bool ProbeMonitorSerial(SerialPort& port);
    bool ConfirmMonitorD2xx(const std::string& id, LinkWait& wait);
    bool ConfirmMonitorSerial(const std::string& id, LinkWait& wait);
    void CloseMonitor();
    void ReadMonitorData(LinkWait& wait);
    bool CheckDeviceLink();

    // Start: the study continues only on the device it began on.
    void MarkStudyDevices();
    // Start, before acquiring is set: what either kind of link buffered until now (also while
    // nothing read it) is thrown away before the next byte is parsed, by a purge of the D2XX
    // buffers or of the serial port's input, and the parser waits for the next frame.
    void DiscardBufferedInput();
    // Returns only once a block being parsed is done, so no sample joins the study after Stop.
    void SetAcquiring(bool on);
    bool IsAcquiring() const { return acquiring.load(std::memory_order_acquire); }

    int GetConnectionKind() const { return connectionKind.load(std::memory_order_acquire); }
    bool LinkLost() const { return linkLost.load(std::memory_order_acquire); }
    // The D2XX serial number as a number, 0 when it is not one.
    float DeviceSerial() const { return deviceSerial.load(std::memory_order_acquire); }
    DeviceIds D2xxIds() const;
    DeviceIds SerialIds() const;
    // The serial port the monitor is or was last found on (empty after a D2XX monitor): the CO2
    // sensor's scan leaves it alone.
    std::string MonitorPortPath() const;
    // Bytes received by the last read.
    int LastReadCount() const { return lastReadCount.load(std::memory_order_relaxed); }

private:
    bool Confirm(DeviceIds& own, DeviceIds& other, const std::string& id, LinkWait& wait);
    // Yes or No; nothing when stopped while waiting.
    std::optional<bool> AskDifferentDevice(LinkWait& wait);
    void CloseLocked();
    void PurgeLink();

    D2xxDriver& d2xx;
    MonitorParser& parser;
    IAcquisitionView& view;
    Hooks hooks;

    // The link-search lock; waiting for it gives up when the worker is asked to stop.
    class SearchGuard
    {
    public:
        SearchGuard(MonitorLink& link, LinkWait& wait);
        ~SearchGuard();
        SearchGuard(const SearchGuard&) = delete;
        SearchGuard& operator=(const SearchGuard&) = delete;
        bool Owned() const { return owned; }

    private:
        MonitorLink& link;
        bool owned = false;
    };

    std::mutex searchMutex;
    std::condition_variable searchFree;
    bool searching = false;
    // Guards the handles against the GUI thread's link test; held while a read waits.
    std::mutex linkMutex;
    int d2xxHandle = D2xxDriver::kNoHandle;
    std::unique_ptr<SerialPort> serialPort;
    std::atomic<int> connectionKind{kNoMonitor};
    std::atomic<bool> linkLost{false};
    std::atomic<bool> acquiring{false};
    std::atomic<bool> discardRequested{false};
    // The reading thread's: a serial link purged at Start is purged once more after a pause.
    bool secondPurgeDue = false;
    // Held over the parse of one read block; never while waiting on the port.
    std::mutex parseMutex;
    std::atomic<float> deviceSerial{0};

    mutable std::mutex idMutex;
    DeviceIds d2xxIds;
    DeviceIds serialIds;
    std::string monitorPortPath;

    uint8_t buffer[kMaxReadBytes] = {};
    std::atomic<int> lastReadCount{0};
    float previousCo2 = 0;
};
