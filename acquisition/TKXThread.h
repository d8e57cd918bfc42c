#pragma once
#include "acquisition/TLinkWaitThread.h"

// The capnograph reader: runs its owner's CO2 read loop at a raised priority until the program
// ends. Created suspended; the owner is set before it is started.
class TKXThread : public TLinkWaitThread
{
public:
    class Owner
    {
    public:
        virtual ~Owner() = default;
        // Reads the CO2 sensor until wait.Stopped().
        virtual void RunCapnographLoop(LinkWait& wait) = 0;
    };

    TKXThread();
    ~TKXThread() override;

    void SetOwner(Owner* value) { owner = value; }

protected:
    void Execute() override;

private:
    Owner* owner = nullptr;
};
