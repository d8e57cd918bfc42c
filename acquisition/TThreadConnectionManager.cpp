/*
 * Each pass searches for devices and then suspends; termination is checked again after every
 * resume.
 */
#include "acquisition/TThreadConnectionManager.h"

#include "acquisition/MonitorLink.h"

TThreadConnectionManager::TThreadConnectionManager(MonitorLink& link_) : link(link_) {}

TThreadConnectionManager::~TThreadConnectionManager()
{
    Terminate();
    WaitFor();
}

void TThreadConnectionManager::Execute()
{
    while (!Terminated()) {
        link.SearchDevices(*this);
        Suspend();
    }
}
