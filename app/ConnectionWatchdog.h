#pragma once
#include <functional>

// The once-a-second test of the monitor link while the program waits for its first recording:
// a dead link disables Start and starts a device search. Once a recording has advanced the display
// the reading thread reconnects by itself and the watchdog stays quiet for good.
class ConnectionWatchdog
{
public:
    struct Hooks
    {
        std::function<bool()> recording;
        std::function<unsigned()> displayTickCount;
        std::function<bool()> linkAlive;
        // The link test failed: Start off, and a search where the program has one.
        std::function<void()> linkDead;
        // The pause after each test (200 ms on the GUI thread).
        std::function<void()> wait;
    };

    explicit ConnectionWatchdog(Hooks hooks) : hooks(std::move(hooks)) {}

    void CheckConnectionTimerTimer();

private:
    Hooks hooks;
};
