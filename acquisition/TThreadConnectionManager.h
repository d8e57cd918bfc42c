#pragma once
#include "acquisition/LinkWait.h"
#include "platform/TThread.h"

class MonitorLink;

// Device discovery: every time it is resumed, one discovery pass, then it suspends itself. A resume
// that comes while a pass runs is dropped; the link watchdog repeats it on its next tick.
class TThreadConnectionManager : public TThread, private LinkWait
{
public:
    explicit TThreadConnectionManager(MonitorLink& link);
    ~TThreadConnectionManager() override;

protected:
    void Execute() override;

private:
    bool Stopped() const override { return Terminated(); }
    bool Pause(int milliseconds) override { return SleepFor(milliseconds); }

    MonitorLink& link;
};
