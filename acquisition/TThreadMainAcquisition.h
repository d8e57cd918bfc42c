#pragma once
#include "acquisition/LinkWait.h"
#include "platform/TThread.h"

class MonitorLink;

// Reads the monitor stream into the parser (and so the per-frame pipeline) on its own thread, and
// reconnects when the link is lost. Started by the first Start; runs for the program's life and
// keeps reading between recordings, so a lost link is noticed then too.
class TThreadMainAcquisition : public TThread, private LinkWait
{
public:
    explicit TThreadMainAcquisition(MonitorLink& link);
    ~TThreadMainAcquisition() override;

protected:
    void Execute() override;

private:
    bool Stopped() const override { return Terminated(); }
    bool Pause(int milliseconds) override { return SleepFor(milliseconds); }

    MonitorLink& link;
};
