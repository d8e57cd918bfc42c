#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "acquisition/TKXThread.h"

class IAcquisitionView;
class LinkWait;
class SerialPort;
struct CapnographStream;

// The optional CO2 sensor: found on the serial ports by the discovery pass, configured and
// started at the first Start, then read on its own thread for the program's life. The latest
// value goes into the monitor stream (the link interpolates it per byte); connection state and
// status flags go to the status bar.
//
// Threads: SearchCapnograph runs on the connection thread; StartCapnograph, Zero and the dialog's
// use of CapnographPortHandle on the GUI thread; RunCapnographLoop on the reader; LatestCo2 on the
// monitor-reading thread. Before the reader runs, the port is used by one thread at a time (the
// search only while none is open); once it runs, the reader alone talks to the sensor.
class Capnograph : public TKXThread::Owner
{
public:
    static constexpr const char* kSearching = "Searching for Capnograph device...";
    static constexpr const char* kNotFound = "Capnograph device not found.";
    static constexpr const char* kDisconnected = "Capnograph disconnected";
    static constexpr const char* kNotSynchronised = "The CO2 module configuration could not be syncronized.";
    static constexpr const char* kNoData = "The system could not obtain CO2 data from the sensor";
    static constexpr int kPanelState = 1;
    static constexpr int kPanelPort = 4;
    static constexpr int kPanelStatus = 5;
    static constexpr int kPortCount = 40;
    static constexpr int kRescanPauseMs = 500;

    struct Options
    {
        // CO2 counts per display unit: breaths compute EtCO2 with it while a sensor port is open.
        double co2Scale = 100.0;
        // The main window's value at start-up; SetAutoStart follows later changes.
        bool autoStart = false;
        // The program's settings file: the saved configuration goes to a sensor found again
        // after a replug. Empty: nothing is sent then.
        std::string settingsFileName;
        // The monitor's serial port (or empty): the scan never opens it.
        std::function<std::string()> monitorPortPath;
        // Whether a study runs (none: always). The sensor's status stands in panel 5 only then:
        // Stop empties the panel, and the reader leaves it empty until the next Start.
        std::function<bool()> studyRunning;
    };

    // The steps of the first Start that need the GUI thread (the main window implements it).
    class StartUi
    {
    public:
        virtual ~StartUi() = default;
        // The CO2-module dialog's: sends the saved configuration and shows what the sensor holds.
        virtual bool ApplySavedSettings(SerialPort& port) = 0;
        // The CO2-module dialog, modally.
        virtual void ShowCapnographDialog() = 0;
        virtual void ShowMessage(const std::string& text) = 0;
        virtual void RequestFullRedraw() = 0;
    };

    Capnograph(IAcquisitionView& view, Options options);
    ~Capnograph() override;
    Capnograph(const Capnograph&) = delete;
    Capnograph& operator=(const Capnograph&) = delete;

    // The discovery pass's step: two scans unless a live port is open or the reader runs (it
    // finds its sensor again itself).
    void SearchCapnograph(LinkWait& wait);
    // One pass over the first 40 ports of the port list; the sensor's port is kept open.
    bool ScanCapnographPorts(LinkWait& wait);
    // Start: once, when a sensor port is open: configuration, dialog, waveform, reader thread.
    void StartCapnograph(StartUi& ui);
    // The CO2 Zero button; nothing without a sensor port.
    void Zero();
    // The Settings dialog changes autoStart without a restart; the search and the first Start
    // follow the main window's current value.
    void SetAutoStart(bool on) { autoStart.store(on, std::memory_order_relaxed); }

    // The sensor port, or null.
    std::shared_ptr<SerialPort> CapnographPortHandle() const;
    // The port's error query: false when none is open or it failed; a failed port is closed, so
    // that the sensor is found again when it comes back.
    bool CheckCapnographPort();
    // A sensor port is open (the study header's flag).
    bool IsCapnographOpen() const { return open.load(std::memory_order_acquire); }
    // Hundredths of mmHg; 0 while no data comes.
    int LatestCo2() const { return latest.load(std::memory_order_relaxed); }
    // The reader has begun its loop.
    bool IsRunning() const { return running.load(std::memory_order_acquire); }
    std::string PortLabel() const;
    // Stops and joins the reader; the sensor port stays open until destruction. No reader starts
    // afterwards, also not from a Start whose dialog was open meanwhile.
    void Shutdown();

    // Panel 5's text from the status bytes of the last packet that carried them.
    static std::string StatusText(int status1, int status2);

    // TKXThread::Owner
    void RunCapnographLoop(LinkWait& wait) override;

private:
    struct Found
    {
        std::shared_ptr<SerialPort> port;
        int number = 0;
    };
    std::optional<Found> FindCapnographPort(LinkWait& wait);
    void Install(const Found& found);
    // Closes the port unless another one has taken its place meanwhile.
    void Drop(const std::shared_ptr<SerialPort>& which);
    // After the sensor went away: found again, configured and streaming.
    std::shared_ptr<SerialPort> Reacquire(LinkWait& wait, CapnographStream& stream);

    IAcquisitionView& view;
    const Options options;

    mutable std::mutex mutex; // port and label
    std::shared_ptr<SerialPort> port;
    std::string label;

    std::atomic<bool> autoStart;
    std::atomic<bool> open{false};
    std::atomic<int> latest{0};
    std::atomic<bool> running{false};
    std::atomic<bool> readerStarted{false};
    std::atomic<bool> shutDown{false};
    std::atomic<bool> zeroRequested{false};
    std::unique_ptr<TKXThread> reader;
};
