/*
 * Runs one study load on its own thread; the destructor asks it to stop, then waits.
 */
#include "review/TLoadThread.h"

#include "review/StudyLoader.h"

TLoadThread::~TLoadThread()
{
    Terminate();
    WaitFor();
}

void TLoadThread::Execute()
{
    NameThreadForDebugging(kThreadName);
    if (form)
        form->LoadStudy([this] { return Terminated(); });
}
