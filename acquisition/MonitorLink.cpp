/*
 * Finds the monitor on a D2XX device or a serial port, holds the open link and feeds the bytes it
 * reads to the parser. Searches are serialized by SearchGuard. A candidate is configured, then
 * probed for a sync byte followed by a valid message id, then passed through Confirm, which checks
 * the identities kept for a running study and may ask the user through the view. ReadMonitorData
 * reads under linkMutex and parses under parseMutex, purging on request. linkMutex guards the
 * handle and port, idMutex the identities and port path, and parseMutex the parser and the
 * acquiring flag.
 */
#include "acquisition/MonitorLink.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <optional>
#include <utility>

#include "acquisition/IAcquisitionView.h"
#include "acquisition/LinkWait.h"
#include "acquisition/MonitorFrame.h"
#include "acquisition/MonitorParser.h"

namespace {

constexpr uint32_t kD2xxBaud = 230400;
constexpr uint32_t kSerialBaud = 115200;
// At most this many single bytes are read while looking for a sync byte and an id; a device that
// gives none in that span is not taken as the monitor.
constexpr int kProbeReads = 100;
// How often a wait for the user's answer or for the search lock looks at the stop request.
constexpr int kStopPollMs = 50;

// The whole serial must parse as a number, or the result is 0 instead of a partial number: "2812"
// gives 2812, while "28A1" and an empty serial give 0.
float SerialAsNumber(const std::string& serial)
{
    float v = 0;
    const char* end = serial.data() + serial.size();
    const auto [ptr, ec] = std::from_chars(serial.data(), end, v);
    return ec == std::errc() && ptr == end ? v : 0.0f;
}

// Only the prefix counts, since rfind(x, 0) looks for x at position 0: "2801" passes and "1280"
// does not.
bool OfMonitorFamily(const std::string& serial)
{
    return serial.rfind("28", 0) == 0 || serial.rfind("29", 0) == 0;
}

} // namespace

MonitorLink::MonitorLink(D2xxDriver& d2xx_, MonitorParser& parser_, IAcquisitionView& view_, Hooks hooks_)
    : d2xx(d2xx_), parser(parser_), view(view_), hooks(std::move(hooks_))
{
}

// Destruction closes the D2XX handle or serial port under linkMutex.
MonitorLink::~MonitorLink() { CloseMonitor(); }

// Waits until no other search runs, polling the stop request every kStopPollMs. The guard claims
// the flag only if it is free when the wait ends; when a stop ends the wait first, Owned() stays
// false and the flag is left alone.
MonitorLink::SearchGuard::SearchGuard(MonitorLink& link_, LinkWait& wait) : link(link_)
{
    std::unique_lock lock(link.searchMutex);
    while (link.searching && !wait.Stopped())
        link.searchFree.wait_for(lock, std::chrono::milliseconds(kStopPollMs));
    if (!link.searching)
        owned = link.searching = true;
}

// Only the owner clears the flag; notify_all wakes every waiting guard so one of them can claim
// it.
MonitorLink::SearchGuard::~SearchGuard()
{
    if (!owned)
        return;
    {
        std::lock_guard lock(link.searchMutex);
        link.searching = false;
    }
    link.searchFree.notify_all();
}

// Returns at once when another search holds the guard. With no monitor linked it retries D2XX
// devices, then serial ports, every kRetryPauseMs until one is found or a stop comes. An already
// linked monitor is kept, and only the capnograph search and the ready status follow.
void MonitorLink::SearchDevices(LinkWait& wait)
{
    const SearchGuard search(*this, wait);
    if (!search.Owned())
        return;
    if (hooks.resetElapsedTime)
        hooks.resetElapsedTime();
    if (GetConnectionKind() == kNoMonitor) {
        view.SetStatusText(kPanelState, kSearching);
        while (!SearchMonitorD2xx(wait) && !SearchMonitorSerial(wait)) {
            if (!wait.Pause(kRetryPauseMs))
                return;
        }
    }
    if (wait.Stopped())
        return;
    // The capnograph search runs only when its hook exists and its port is not reported open.
    if (hooks.searchCapnograph && !(hooks.capnographPortOpen && hooks.capnographPortOpen()))
        hooks.searchCapnograph(wait);
    if (wait.Stopped())
        return;
    view.SetStatusText(kPanelState, kReady);
    view.SetStartEnabled(true);
    view.AutoStartIfConfigured();
}

// Drops the current link first, so the loop searches afresh. Returns false when another search
// owns the guard or a stop comes, and true once a monitor is linked.
bool MonitorLink::ReconnectMonitor(LinkWait& wait)
{
    const SearchGuard search(*this, wait);
    if (!search.Owned())
        return false;
    CloseMonitor();
    view.SetStartEnabled(false);
    view.SetStatusText(kPanelState, kReconnecting);
    view.SetStatusText(kPanelSerialNumber, "");
    while (GetConnectionKind() == kNoMonitor) {
        if (wait.Stopped())
            return false;
        if (SearchMonitorD2xx(wait) || SearchMonitorSerial(wait))
            break;
        if (!wait.Pause(kRetryPauseMs))
            return false;
    }
    view.EnableStartButton();
    // The loss flag set by ReadMonitorData is cleared only once a new link is up.
    linkLost.store(false, std::memory_order_release);
    view.SetStatusText(kPanelState, kReady);
    return true;
}

// Tries the listed devices in order and keeps the first that configures, answers the probe, has a
// serial of the monitor family and passes Confirm; every other opened handle is closed. The
// declined identity is forgotten when no device is listed, or when none of the devices looked at
// carries it, so a declined device that was unplugged is asked about again.
bool MonitorLink::SearchMonitorD2xx(LinkWait& wait)
{
    uint32_t count = 0;
    if (d2xx.CreateDeviceInfoList(count) != kD2xxOk || count == 0) {
        std::lock_guard lock(idMutex);
        d2xxIds.declined.clear();
        return false;
    }
    bool declinedSeen = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (wait.Stopped())
            return false;
        int handle = D2xxDriver::kNoHandle;
        if (d2xx.Open(static_cast<int>(i), handle) != kD2xxOk)
            continue;
        D2xxDeviceInfo info;
        std::string serial;
        bool family = false;
        if (d2xx.GetDeviceInfoDetail(i, info) == kD2xxOk) {
            serial = info.serialNumber;
            family = OfMonitorFamily(serial);
            std::lock_guard lock(idMutex);
            declinedSeen = declinedSeen || serial == d2xxIds.declined;
        }
        if (!ConfigureMonitorD2xx(handle) || !ProbeMonitorD2xx(handle) || !family) {
            d2xx.Close(handle);
            continue;
        }
        if (!ConfirmMonitorD2xx(serial, wait)) {
            // A device refused just now stays declined while it is connected.
            std::lock_guard lock(idMutex);
            declinedSeen = declinedSeen || serial == d2xxIds.declined;
            d2xx.Close(handle);
            continue;
        }
        // The number stays 0 when the serial is not wholly numeric.
        deviceSerial.store(SerialAsNumber(serial), std::memory_order_release);
        view.SetStatusText(kPanelSerialNumber, "  Serial number: " + serial);
        view.SetStatusText(kPanelPort, "");
        parser.Reset();
        {
            std::lock_guard ids(idMutex);
            monitorPortPath.clear();
        }
        // The handle is set before connectionKind, both under linkMutex, so a reader that takes
        // the mutex and sees kMonitorD2xx also finds the handle.
        std::lock_guard lock(linkMutex);
        d2xxHandle = handle;
        connectionKind.store(kMonitorD2xx, std::memory_order_release);
        return true;
    }
    if (!declinedSeen) {
        std::lock_guard lock(idMutex);
        d2xxIds.declined.clear();
    }
    return false;
}

// Looks at no more than kSerialPortCount of the listed paths. The identity used for confirmation
// is "COM" plus the index, not the path. A port that fails the probe or confirmation is dropped
// with its unique_ptr at the end of the iteration.
bool MonitorLink::SearchMonitorSerial(LinkWait& wait)
{
    const std::vector<std::string> paths = SerialPort::PortPaths();
    bool declinedSeen = false;
    const int ports = std::min<int>(kSerialPortCount, static_cast<int>(paths.size()));
    for (int n = 0; n < ports; ++n) {
        if (wait.Stopped())
            return false;
        auto port = std::make_unique<SerialPort>();
        if (!port->Open(paths[n]))
            continue;
        // The cancel check lets a blocking read during the probe end on a stop request.
        port->SetCancelCheck([&wait] { return wait.Stopped(); });
        ConfigureMonitorPort(*port);
        if (!ProbeMonitorSerial(*port))
            continue;
        const std::string id = "COM" + std::to_string(n);
        if (!ConfirmMonitorSerial(id, wait)) {
            std::lock_guard lock(idMutex);
            declinedSeen = declinedSeen || id == serialIds.declined;
            continue;
        }
        // Cleared because the lambda holds a reference to wait, which the stored port outlives.
        port->SetCancelCheck({});
        view.SetStatusText(kPanelPort, "Vantrel [" + std::to_string(n) + "]");
        parser.Reset();
        {
            std::lock_guard ids(idMutex);
            monitorPortPath = paths[n];
        }
        std::lock_guard lock(linkMutex);
        serialPort = std::move(port);
        connectionKind.store(kMonitorSerial, std::memory_order_release);
        return true;
    }
    if (!declinedSeen) {
        std::lock_guard lock(idMutex);
        serialIds.declined.clear();
    }
    return false;
}

// The results of the reset and the latency setting are not checked. The remaining steps must all
// succeed, and the chain stops at the first failure; the final purge of both buffers means the
// probe reads fresh bytes.
bool MonitorLink::ConfigureMonitorD2xx(int handle)
{
    d2xx.ResetDevice(handle);
    d2xx.SetLatencyTimer(handle, 2);
    return d2xx.SetBaudRate(handle, kD2xxBaud) == kD2xxOk &&
           d2xx.SetDataCharacteristics(handle, 8, 0, 0) == kD2xxOk &&
           d2xx.SetTimeouts(handle, 500, 50) == kD2xxOk &&
           d2xx.Purge(handle, D2xxDriver::kPurgeRx | D2xxDriver::kPurgeTx) == kD2xxOk;
}

// The byte right after the first sync byte decides: an id of 0..35 accepts the link, anything else
// rejects it. Sync followed by 7 succeeds; sync followed by 36 fails at once. A read error, an
// empty read, or 100 bytes with no sync also fail.
bool MonitorLink::ProbeMonitorD2xx(int handle)
{
    bool synced = false;
    for (int i = 0; i < kProbeReads; ++i) {
        uint8_t b = 0;
        uint32_t got = 0;
        if (d2xx.Read(handle, &b, 1, got) != kD2xxOk || got == 0)
            return false;
        if (synced)
            return b <= MonitorFrame::kMaxMessageId;
        synced = b == MonitorFrame::kSync;
    }
    return false;
}

// The timeouts are set even when Configure fails; only Configure's result is returned.
bool MonitorLink::ConfigureMonitorPort(SerialPort& port)
{
    const bool configured = port.Configure(kSerialBaud);
    SerialTimeouts t;
    t.readIntervalMs = 500;
    t.readTotalMultiplierMs = 100;
    t.readTotalConstantMs = 500;
    t.writeTotalMultiplierMs = 10;
    t.writeTotalConstantMs = 50;
    port.SetTimeouts(t);
    return configured;
}

bool MonitorLink::ProbeMonitorSerial(SerialPort& port)
{
    // Unlike the D2XX probe, an id out of range only restarts the wait for sync.
    bool synced = false;
    for (int i = 0; i < kProbeReads; ++i) {
        uint8_t b = 0;
        const SerialResult r = port.Read(&b, 1);
        if (r.status != SerialStatus::Ok || r.count == 0)
            return false;
        if (synced && b <= MonitorFrame::kMaxMessageId)
            return true;
        // After a sync byte, a second sync byte or an out-of-range id clears synced, so a new sync
        // byte is needed. Sync, sync, 5 therefore does not succeed at the 5.
        synced = !synced && b == MonitorFrame::kSync;
    }
    return false;
}

bool MonitorLink::ConfirmMonitorD2xx(const std::string& id, LinkWait& wait)
{
    return Confirm(d2xxIds, serialIds, id, wait);
}

bool MonitorLink::ConfirmMonitorSerial(const std::string& id, LinkWait& wait)
{
    return Confirm(serialIds, d2xxIds, id, wait);
}

// Decides whether the found device may serve as the monitor, using the identities kept per link
// type. An empty id is accepted unchecked, and outside a recording every id is accepted and
// becomes current. While recording, once the user has declined a device on the other type, only
// this type's study device passes the first test.
bool MonitorLink::Confirm(DeviceIds& own, DeviceIds& other, const std::string& id, LinkWait& wait)
{
    if (id.empty())
        return true;
    const bool recording = IsAcquiring();
    std::unique_lock lock(idMutex);
    bool studyOnOtherLink = false;
    if (recording) {
        if (!other.declined.empty() && id != own.study)
            return false;
        studyOnOtherLink = !other.study.empty();
    }
    // While recording with the study's device on the other type, a device on this type is refused
    // if it was declined before; otherwise the user is asked. Accepting it moves the study here
    // and clears the other type's identities.
    if (studyOnOtherLink) {
        if (id == own.declined)
            return false;
    } else if (!recording || own.study.empty()) {
        own.current = id;
        return true;
    } else if (id == own.study) {
        own.current = id;
        own.declined.clear();
        return true;
    } else if (id == own.declined) {
        return false;
    }
    // The question waits for the GUI thread; the identities stay unlocked meanwhile.
    lock.unlock();
    const std::optional<bool> yes = AskDifferentDevice(wait);
    lock.lock();
    // No answer means a stop was requested. The device is refused without recording a decline, so
    // it is asked about again next time.
    if (!yes)
        return false;
    // A No is remembered, so the same device is refused without asking until the declined identity
    // is cleared.
    if (!*yes) {
        own.declined = id;
        return false;
    }
    if (studyOnOtherLink)
        other = DeviceIds{};
    own.study = id;
    own.current = id;
    own.declined.clear();
    return true;
}

// The answer state is shared with the callback, so a reply that arrives after a stop ended this
// wait still writes into live state. The wait polls the stop request every kStopPollMs.
std::optional<bool> MonitorLink::AskDifferentDevice(LinkWait& wait)
{
    struct Answer
    {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<bool> yes;
    };
    auto answer = std::make_shared<Answer>();
    view.AskDifferentDevice([answer](bool yes) {
        {
            std::lock_guard lock(answer->mutex);
            answer->yes = yes;
        }
        answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    while (!answer->yes) {
        if (wait.Stopped())
            return std::nullopt;
        answer->given.wait_for(lock, std::chrono::milliseconds(kStopPollMs));
    }
    return answer->yes;
}

// Set under parseMutex, so the flag never changes while ReadMonitorData is parsing a block.
void MonitorLink::SetAcquiring(bool on)
{
    std::lock_guard parsing(parseMutex);
    acquiring.store(on, std::memory_order_release);
}

void MonitorLink::CloseMonitor()
{
    std::lock_guard lock(linkMutex);
    CloseLocked();
}

// The caller holds linkMutex. The handle is left as kNoHandle and the kind as kNoMonitor, so a
// second call closes nothing twice.
void MonitorLink::CloseLocked()
{
    if (d2xxHandle != D2xxDriver::kNoHandle)
        d2xx.Close(d2xxHandle);
    d2xxHandle = D2xxDriver::kNoHandle;
    serialPort.reset();
    connectionKind.store(kNoMonitor, std::memory_order_release);
}

// One step of the reading loop. It reads one block under linkMutex, then parses it under
// parseMutex, spreading the CO2 value linearly across the block's bytes.
void MonitorLink::ReadMonitorData(LinkWait& wait)
{
    // A USB bridge served as a serial port keeps in its chip what it took while nobody read the
    // port: the chip hands that over within a latency period or two after the first purge, and
    // it goes the same way.
    if (std::exchange(secondPurgeDue, false)) {
        if (!wait.Pause(kSecondPurgeMs))
            return;
        PurgeLink();
        std::lock_guard parsing(parseMutex);
        parser.ResetFrameState();
        return;
    }
    // The clamp keeps the unit between 1 and kMaxReadBytes / kReadUnits, so wanted never exceeds
    // kMaxReadBytes; a unit of 0 or less reads kReadUnits bytes.
    const int readUnit = std::clamp(parser.GetReadUnit(), 1, kMaxReadBytes / kReadUnits);
    const uint32_t wanted = static_cast<uint32_t>(kReadUnits * readUnit);
    uint32_t n = 0;
    bool retryLater = false;
    {
        std::lock_guard lock(linkMutex);
        const int kind = GetConnectionKind();
        if (kind == kMonitorD2xx) {
            if (d2xx.Read(d2xxHandle, buffer, wanted, n) != kD2xxOk) {
                linkLost.store(true, std::memory_order_release);
                return;
            }
        } else if (kind == kMonitorSerial) {
            serialPort->SetCancelCheck([&wait] { return wait.Stopped(); });
            const SerialResult r = serialPort->Read(buffer, wanted);
            serialPort->SetCancelCheck({});
            n = static_cast<uint32_t>(r.count);
            if (r.status == SerialStatus::HungUp) {
                linkLost.store(true, std::memory_order_release);
                return;
            }
            // Failed, unlike HungUp, keeps the link; the block is then not parsed and
            // lastReadCount keeps its old value.
            retryLater = r.status == SerialStatus::Failed;
        } else {
            linkLost.store(true, std::memory_order_release);
            return;
        }
    }
    if (retryLater) {
        // A passing port error: try again, but do not spin while it repeats.
        wait.Pause(kRetryPauseMs / 10);
        return;
    }
    lastReadCount.store(static_cast<int>(n), std::memory_order_relaxed);
    std::lock_guard parsing(parseMutex);
    // Without the hook the CO2 value is 0.
    const float current = hooks.latestCo2 ? static_cast<float>(hooks.latestCo2()) : 0.0f;
    // Asked before acquiring was set, so seen here before any byte of the study is parsed. The
    // block just read may be old too: it goes with the rest.
    if (discardRequested.exchange(false, std::memory_order_acq_rel)) {
        PurgeLink();
        parser.ResetFrameState();
        previousCo2 = current;
        // On a serial link the next call then waits kSecondPurgeMs and purges again instead of
        // reading.
        secondPurgeDue = GetConnectionKind() == kMonitorSerial;
        return;
    }
    // Bytes read while not acquiring are dropped, and previousCo2 keeps its old value.
    if (!IsAcquiring())
        return;
    // Byte i gets previousCo2 + i * (current - previousCo2) / n. With previous 30, current 40 and
    // n 10, the bytes get 30, 31, ... 39, and the next block starts from 40; an empty block
    // divides nothing.
    for (uint32_t i = 0; i < n; ++i)
        parser.ParseMonitorByte(buffer[i], previousCo2 + i * (current - previousCo2) / n);
    previousCo2 = current;
}

// Returns true without checking when linkMutex is busy. With no monitor linked it returns false
// and closes nothing.
bool MonitorLink::CheckDeviceLink()
{
    // While the reading thread waits on the link it notices a loss itself.
    std::unique_lock lock(linkMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return true;
    bool alive = false;
    const int kind = GetConnectionKind();
    if (kind == kMonitorD2xx && d2xxHandle != D2xxDriver::kNoHandle) {
        uint32_t queued = 0;
        alive = d2xx.GetQueueStatus(d2xxHandle, queued) == kD2xxOk;
    } else if (kind == kMonitorSerial) {
        alive = serialPort->CheckStatus();
    }
    // A dead link is closed, not just forgotten, so the next search finds the device again.
    if (!alive && kind != kNoMonitor)
        CloseLocked();
    return alive;
}

// Records the current device of the connected type as the study's device and empties the other
// type's study identity. Both declined identities are cleared; Confirm relies on these identities
// while a recording runs.
void MonitorLink::MarkStudyDevices()
{
    const int kind = GetConnectionKind();
    std::lock_guard lock(idMutex);
    d2xxIds.study = kind == kMonitorD2xx ? d2xxIds.current : std::string();
    serialIds.study = kind == kMonitorSerial ? serialIds.current : std::string();
    d2xxIds.declined.clear();
    serialIds.declined.clear();
}

// Only raises the flag; the reading thread purges on its next block.
void MonitorLink::DiscardBufferedInput() { discardRequested.store(true, std::memory_order_release); }

// Takes linkMutex itself, so it must not be called with that mutex held; ReadMonitorData calls it
// after its read scope has ended.
void MonitorLink::PurgeLink()
{
    std::lock_guard lock(linkMutex);
    const int kind = GetConnectionKind();
    if (kind == kMonitorD2xx)
        d2xx.Purge(d2xxHandle, D2xxDriver::kPurgeRx | D2xxDriver::kPurgeTx);
    else if (kind == kMonitorSerial)
        serialPort->Purge();
}

// Copied under idMutex, so the caller gets a consistent snapshot of the identities.
MonitorLink::DeviceIds MonitorLink::D2xxIds() const
{
    std::lock_guard lock(idMutex);
    return d2xxIds;
}

MonitorLink::DeviceIds MonitorLink::SerialIds() const
{
    std::lock_guard lock(idMutex);
    return serialIds;
}

std::string MonitorLink::MonitorPortPath() const
{
    std::lock_guard lock(idMutex);
    return monitorPortPath;
}
