#pragma once
#include "acquisition/TLinkWaitThread.h"

class MonitorLink;

// Device discovery: every time it is resumed, one discovery pass, then it suspends itself. A resume
// that comes while a pass runs is dropped; the link watchdog repeats it on its next tick.
class TThreadConnectionManager : public TLinkWaitThread
{
public:
    explicit TThreadConnectionManager(MonitorLink& link);
    ~TThreadConnectionManager() override;

protected:
    void Execute() override;

private:
    MonitorLink& link;
};
