/*
 * Runs the owner's CO2 loop on a raised-priority thread; destruction stops and joins it.
 */
#include "acquisition/TKXThread.h"

TKXThread::TKXThread() { SetPriority(TThreadPriority::tpHigher); }

TKXThread::~TKXThread()
{
    Terminate();
    WaitFor();
}

void TKXThread::Execute()
{
    NameThreadForDebugging("acqThread");
    if (owner)
        owner->RunCapnographLoop(*this);
}
