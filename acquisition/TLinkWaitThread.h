#pragma once
#include "acquisition/LinkWait.h"
#include "platform/TThread.h"

// A worker whose waits inside the link's searches and reads end as soon as it is asked to stop.
class TLinkWaitThread : public TThread, protected LinkWait
{
protected:
    bool Stopped() const override { return Terminated(); }
    bool Pause(int milliseconds) override { return SleepFor(milliseconds); }
};
