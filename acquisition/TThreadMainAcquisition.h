#pragma once
#include "acquisition/TLinkWaitThread.h"

class MonitorLink;

// Reads the monitor stream into the parser (and so the per-frame pipeline) on its own thread, and
// reconnects when the link is lost. Started by the first Start; runs for the program's life and
// keeps reading between recordings, so a lost link is noticed then too.
class TThreadMainAcquisition : public TLinkWaitThread
{
public:
    explicit TThreadMainAcquisition(MonitorLink& link);
    ~TThreadMainAcquisition() override;

protected:
    void Execute() override;

private:
    MonitorLink& link;
};
