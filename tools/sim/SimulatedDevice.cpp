/*
 * Gives each simulated device a port guarded by `mutex` and one playing thread. Launch and Stop
 * are serialised by `control`, and both go through Halt. Halt sets `stopping` under the mutex,
 * wakes the condition variable and joins the thread without holding the mutex. The playing thread
 * holds the mutex in a unique_lock and waits in WaitFor or Pace, which return true as soon as
 * `stopping` is set.
 */
#include "tools/sim/SimulatedDevice.h"

#include <algorithm>

bool SimulatedDevice::SetLinkPath(const std::string& path)
{
    std::lock_guard lock(mutex);
    return port.SetLinkPath(path);
}

void SimulatedDevice::Unplug()
{
    std::lock_guard lock(mutex);
    port.Unplug();
}

bool SimulatedDevice::Plugged() const
{
    std::lock_guard lock(mutex);
    return port.Plugged();
}

std::string SimulatedDevice::SlavePath() const
{
    std::lock_guard lock(mutex);
    return port.SlavePath();
}

std::string SimulatedDevice::Error() const
{
    std::lock_guard lock(mutex);
    return port.Error();
}

void SimulatedDevice::Launch(std::function<void()> play)
{
    std::lock_guard hold(control);
    // The previous thread is joined before `stopping` is cleared, so it cannot miss its stop.
    Halt();
    std::lock_guard lock(mutex);
    // Cleared under the mutex because WaitFor and Pace read it under the same mutex.
    stopping = false;
    thread = std::thread(std::move(play));
}

void SimulatedDevice::Stop()
{
    std::lock_guard hold(control);
    Halt();
}

// Called with `control` held; the thread takes the mutex, so it is joined without it.
void SimulatedDevice::Halt()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    // Notified after the mutex is released, so the woken thread can take it at once.
    wake.notify_all();
    // Not joinable before the first Launch or after an earlier Stop, so repeated Stops do nothing.
    if (thread.joinable())
        thread.join();
}

bool SimulatedDevice::WaitFor(std::unique_lock<std::mutex>& lock, Clock::duration time)
{
    return wake.wait_for(lock, time, [this] { return stopping; });
}

bool SimulatedDevice::Pace(std::unique_lock<std::mutex>& lock, Clock::time_point& due, Clock::duration period)
{
    // With a 10 ms period and `due` 5 s behind, `due` becomes now minus 1 s. The wait then returns
    // at once for about 100 ticks until it reaches the present, instead of for 500.
    due = std::max(due + period, Clock::now() - std::chrono::seconds(1));
    return wake.wait_until(lock, due, [this] { return stopping; });
}
