/*
 * Tests the link only before any recording or display advance, reports death, then waits.
 */
#include "app/ConnectionWatchdog.h"

void ConnectionWatchdog::CheckConnectionTimerTimer()
{
    if (hooks.recording() || hooks.displayTickCount() != 0)
        return;
    if (!hooks.linkAlive())
        hooks.linkDead();
    hooks.wait();
}
