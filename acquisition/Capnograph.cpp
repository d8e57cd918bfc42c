/*
 * Holds the CO2 sensor's port under a mutex that the connection, GUI and reader threads share.
 * FindCapnographPort probes the serial ports, Install publishes the port it finds and Drop
 * withdraws it and resets the breath CO2 scale. StartCapnograph configures the sensor, starts its
 * waveform and launches the reader, once per object. After that RunCapnographLoop alone reads
 * packets, finds a lost sensor again through Reacquire, and publishes the latest value and the
 * status text. Once the reader has started, Zero and SearchCapnograph leave the port to it.
 */
#include "acquisition/Capnograph.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "acquisition/CapnographProtocol.h"
#include "acquisition/CapnographSettings.h"
#include "acquisition/IAcquisitionView.h"
#include "acquisition/LinkWait.h"
#include "model/TBreath.h"
#include "platform/SerialPort.h"

namespace {

// A read that failed at once must not make the loop spin.
constexpr int kFailedReadPauseMs = 10;
// Panel 5 is sent again now and then even when unchanged: Stop empties it.
constexpr auto kStatusRepeat = std::chrono::milliseconds(500);

} // namespace

Capnograph::Capnograph(IAcquisitionView& view_, Options options_)
    : view(view_), options(std::move(options_)), autoStart(options.autoStart)
{
}

Capnograph::~Capnograph()
{
    Shutdown();
    Drop(CapnographPortHandle());
}

void Capnograph::Shutdown()
{
    // This is set before the reader is destroyed, so a StartCapnograph whose dialog is open now
    // returns at its second check instead of creating a reader.
    shutDown.store(true, std::memory_order_release);
    reader.reset();
}

std::string Capnograph::StatusText(int status1, int status2)
{
    std::string text;
    if (status1 & 0x08)
        text += "| CO2 Out of Range ";
    if (status1 & 0x03)
        text += "| Check Adapter ";
    if (status2 & 0x60)
        text += "| Current Source Error ";
    if (status2 & 0x10)
        text += "| Capnostat not initialized ";
    static const char* const zero[] = {"", "| Zero in Progress ", "| Zero Required ", "| Zero error "};
    // Bits 2-3 of status2 pick the zero text and bits 0-1 the temperature text. For example,
    // status1 0 and status2 0x05 give "| Zero in Progress | Sensor Warm Up |", and with no bits
    // set the text is just "|".
    text += zero[(status2 >> 2) & 0x03];
    static const char* const temperature[] = {"", "| Sensor Warm Up ", "| Sensor Over Temp ",
                                              "| Temperature Unstable "};
    text += temperature[status2 & 0x03];
    return text + "|";
}

std::shared_ptr<SerialPort> Capnograph::CapnographPortHandle() const
{
    std::lock_guard lock(mutex);
    return port;
}

std::string Capnograph::PortLabel() const
{
    std::lock_guard lock(mutex);
    return label;
}

bool Capnograph::CheckCapnographPort()
{
    // The handle is copied under the lock and queried without it, so a slow status query does not
    // block the other threads.
    const std::shared_ptr<SerialPort> p = CapnographPortHandle();
    if (!p)
        return false;
    if (p->CheckStatus())
        return true;
    // Drop gets the port that failed, so a port that another thread installed meanwhile stays
    // open.
    Drop(p);
    return false;
}

void Capnograph::Drop(const std::shared_ptr<SerialPort>& which)
{
    std::lock_guard lock(mutex);
    if (!which || port != which)
        return;
    port.reset();
    label.clear();
    open.store(false, std::memory_order_release);
    // Breaths get a zero CO2 scale until Install restores options.co2Scale.
    TBreath::SetCO2Scale(0.0);
}

void Capnograph::Install(const Found& found)
{
    // The number is the port's index in the port list, so the third path gives "CO2 [2]". The
    // panel is updated after the lock is released.
    std::string text = "CO2 [" + std::to_string(found.number) + "]";
    {
        std::lock_guard lock(mutex);
        port = found.port;
        label = text;
        open.store(true, std::memory_order_release);
        TBreath::SetCO2Scale(options.co2Scale);
    }
    view.SetStatusText(kPanelPort, text);
}

std::optional<Capnograph::Found> Capnograph::FindCapnographPort(LinkWait& wait)
{
    const std::vector<std::string> paths = SerialPort::PortPaths();
    const std::string monitor = options.monitorPortPath ? options.monitorPortPath() : std::string();
    const int ports = std::min<int>(kPortCount, static_cast<int>(paths.size()));
    for (int n = 0; n < ports; ++n) {
        if (wait.Stopped())
            return std::nullopt;
        if (paths[n] == monitor)
            continue;
        auto candidate = std::make_shared<SerialPort>();
        if (!candidate->Open(paths[n]))
            continue;
        // The cancel check lets a stop interrupt the configure and probe waits. It is cleared
        // afterwards because the lambda refers to this call's wait. A candidate that fails is
        // released at the end of its iteration.
        candidate->SetCancelCheck([&wait] { return wait.Stopped(); });
        const bool found = ConfigureCapnographPort(*candidate) == kCapnographOk && ProbeCapnograph(*candidate);
        candidate->SetCancelCheck({});
        if (found)
            return Found{std::move(candidate), n};
    }
    return std::nullopt;
}

bool Capnograph::ScanCapnographPorts(LinkWait& wait)
{
    if (std::optional<Found> found = FindCapnographPort(wait)) {
        Install(*found);
        return true;
    }
    {
        std::lock_guard lock(mutex);
        label.clear();
    }
    view.SetStatusText(kPanelPort, "");
    return false;
}

void Capnograph::SearchCapnograph(LinkWait& wait)
{
    // A live open port needs no search. A failed port is dropped by this check before the scans
    // start.
    if (readerStarted.load(std::memory_order_acquire) || CheckCapnographPort())
        return;
    view.SetStatusText(kPanelState, kSearching);
    for (int scan = 0; scan < 2; ++scan) {
        if (ScanCapnographPorts(wait) || wait.Stopped())
            return;
    }
    if (!autoStart.load(std::memory_order_relaxed))
        view.SetStatusText(kPanelState, kNotFound);
}

void Capnograph::StartCapnograph(StartUi& ui)
{
    // Only the first Start that gets this far creates a reader. Later calls, and calls after
    // Shutdown, stop here.
    if (readerStarted.load(std::memory_order_acquire) || shutDown.load(std::memory_order_acquire))
        return;
    std::shared_ptr<SerialPort> p = CapnographPortHandle();
    if (!p)
        return;
    SendCapnographSetting7(*p);
    if (!ui.ApplySavedSettings(*p)) {
        ui.ShowMessage(kNotSynchronised);
        return;
    }
    // autoStart is read at this point, so a change made in the Settings dialog still counts.
    if (!autoStart.load(std::memory_order_relaxed))
        ui.ShowCapnographDialog();
    // The program may have ended while the dialog was open.
    if (shutDown.load(std::memory_order_acquire))
        return;
    ui.RequestFullRedraw();
    CapnographStream stream;
    if (StartCapnographWaveform(*p, stream) != kCapnographOk) {
        ui.ShowMessage(kNoData);
        return;
    }
    reader = std::make_unique<TKXThread>();
    reader->SetOwner(this);
    // This is set before the thread starts, so from its first packet on Zero passes its command to
    // the reader and SearchCapnograph stays away from the port.
    readerStarted.store(true, std::memory_order_release);
    reader->Start();
}

void Capnograph::Zero()
{
    // While the reader runs it sends the command between two packets.
    if (readerStarted.load(std::memory_order_acquire)) {
        zeroRequested.store(true, std::memory_order_release);
        return;
    }
    if (const std::shared_ptr<SerialPort> p = CapnographPortHandle())
        SendCapnographZero(*p);
}

std::shared_ptr<SerialPort> Capnograph::Reacquire(LinkWait& wait, CapnographStream& stream)
{
    const std::optional<Found> found = FindCapnographPort(wait);
    if (!found)
        return nullptr;
    // The port is installed before it is configured, so panel 4 shows the label again while the
    // sensor is set up.
    Install(*found);
    SerialPort& p = *found->port;
    // A sensor plugged in again may have lost its configuration; it does not stream yet, so
    // nothing interleaves with its packets.
    SendCapnographSetting7(p);
    if (!options.settingsFileName.empty())
        CapnographSettings(options.settingsFileName).ApplySavedSettings(p);
    if (StartCapnographWaveform(p, stream) == kCapnographOk)
        return found->port;
    Drop(found->port);
    view.SetStatusText(kPanelPort, kDisconnected);
    return nullptr;
}

void Capnograph::RunCapnographLoop(LinkWait& wait)
{
    running.store(true, std::memory_order_release);
    CapnographStream stream;
    std::shared_ptr<SerialPort> p = CapnographPortHandle();
    std::string shownStatus;
    auto statusShownAt = std::chrono::steady_clock::time_point{};
    const auto cancel = [&wait] { return wait.Stopped(); };
    if (p)
        p->SetCancelCheck(cancel);

    while (!wait.Stopped()) {
        // p is null at entry when no port was open, and after a failed read on a port that then
        // failed its status check.
        if (!p) {
            // A zero asked for while the sensor is away is not kept for a later sensor.
            zeroRequested.store(false, std::memory_order_relaxed);
            p = Reacquire(wait, stream);
            if (!p) {
                wait.Pause(kRescanPauseMs);
                continue;
            }
            p->SetCancelCheck(cancel);
        }
        // exchange clears the request as it takes it, so each request sends at most one zero.
        if (zeroRequested.exchange(false, std::memory_order_acq_rel))
            SendCapnographZero(*p);

        const int v = ReadCapnographPacket(*p, stream);
        if (v < 0) {
            latest.store(0, std::memory_order_relaxed);
            // CheckCapnographPort has already dropped a failed port. The loop only forgets its
            // handle, so the next pass reacquires.
            if (!CheckCapnographPort()) {
                // The label comes back with the sensor: Reacquire shows it again.
                view.SetStatusText(kPanelPort, kDisconnected);
                p->SetCancelCheck({});
                p.reset();
            } else if (v == kCapnographPortError) {
                wait.Pause(kFailedReadPauseMs);
            }
        } else {
            latest.store(v, std::memory_order_relaxed);
        }

        // Out of a study the panel is emptied once, after any status this thread sent before.
        const bool shown = !options.studyRunning || options.studyRunning();
        std::string status = shown ? StatusText(stream.status1, stream.status2) : std::string();
        const auto now = std::chrono::steady_clock::now();
        // Status is resent when it changes, and every 500 ms while shown. Outside a study the
        // empty text goes out once: shownStatus "|" becomes "" and then stays equal.
        if (status != shownStatus || (shown && now - statusShownAt >= kStatusRepeat)) {
            view.SetStatusText(kPanelStatus, status);
            shownStatus = std::move(status);
            statusShownAt = now;
        }
        std::this_thread::yield();
    }
    if (p)
        p->SetCancelCheck({});
    // After the loop the published value reads 0.
    latest.store(0, std::memory_order_relaxed);
}
