/*
 * Loops until terminated, reconnecting while the link is lost and reading monitor data otherwise;
 * the destructor asks the thread to stop and waits for it.
 */
#include "acquisition/TThreadMainAcquisition.h"

#include "acquisition/MonitorLink.h"

TThreadMainAcquisition::TThreadMainAcquisition(MonitorLink& link_) : link(link_) {}

TThreadMainAcquisition::~TThreadMainAcquisition()
{
    Terminate();
    WaitFor();
}

void TThreadMainAcquisition::Execute()
{
    while (!Terminated()) {
        if (link.LinkLost())
            link.ReconnectMonitor(*this);
        else
            link.ReadMonitorData(*this);
    }
}
