#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "tools/sim/SimulatedPort.h"

// What the simulated devices share: their port behind the device's mutex, and the thread that
// plays the device between its Start and Stop. All operations may be called from any thread.
class SimulatedDevice
{
public:
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    // A stable path for the port: a symbolic link that every plug points at the new terminal and
    // every unplug removes. Refuses (false) a path that exists and is not a symbolic link.
    bool SetLinkPath(const std::string& path);
    // Closes the terminal: its reader sees a hang-up.
    void Unplug();
    bool Plugged() const;
    // The slave side to open, empty while unplugged.
    std::string SlavePath() const;
    std::string Error() const;

    // Ends the device's thread, if one runs, and returns once it has ended.
    void Stop();

protected:
    using Clock = std::chrono::steady_clock;

    SimulatedDevice() = default;
    // The device's own destructor calls Stop: its thread plays on the device's members.
    ~SimulatedDevice() = default;

    // Runs `play` on the device's thread, after the one running before has stopped.
    void Launch(std::function<void()> play);
    // With the mutex held in `lock`. True once stopping.
    bool Stopping() const { return stopping; }
    // Waits for `time` or Stop; true once stopping.
    bool WaitFor(std::unique_lock<std::mutex>& lock, Clock::duration time);
    // Waits for the next tick `period` after `due`, or Stop; true once stopping. After a stall
    // it catches up at most a second's worth of ticks.
    bool Pace(std::unique_lock<std::mutex>& lock, Clock::time_point& due, Clock::duration period);

    mutable std::mutex mutex;
    SimulatedPort port;

private:
    void Halt();

    std::mutex control; // serialises Launch and Stop, which both own the thread
    std::thread thread;
    std::condition_variable wake;
    bool stopping = false;
};
