#pragma once

// How a worker waits in its searches and reads: every wait ends early when the
// worker is asked to stop, so the program can end its threads at any moment.
class LinkWait
{
public:
    virtual ~LinkWait() = default;
    virtual bool Stopped() const = 0;
    // Sleeps; returns false (possibly early) when a stop was requested.
    virtual bool Pause(int milliseconds) = 0;
};
