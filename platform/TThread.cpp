/*
 * Implements the worker thread. Resume creates the std::thread on its first call; later calls
 * clear a pending suspension and wake waiters. Run, on the new thread, records its kernel id,
 * applies the stored priority, calls Execute unless already terminated, and keeps any exception
 * Execute throws. One mutex guards started, suspendRequested, workerId and fatal, and the one
 * condition variable wake serves both suspension and sleeping. So every state change that a waiter
 * tests is made under that lock and then notified.
 */
#include "platform/TThread.h"

#include "platform/AvxState.h"

#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Linux schedules ordinary threads by their nice value; lowering it needs the right to do so.
int NiceOf(TThreadPriority p)
{
    // Each priority maps to a nice value, from 19 (least CPU) to -15; the negative ones need
    // permission to set.
    switch (p) {
    case TThreadPriority::tpIdle: return 19;
    case TThreadPriority::tpLowest: return 10;
    case TThreadPriority::tpLower: return 5;
    case TThreadPriority::tpNormal: return 0;
    case TThreadPriority::tpHigher: return -5;
    case TThreadPriority::tpHighest: return -10;
    case TThreadPriority::tpTimeCritical: return -15;
    }
    // Reached only for a value outside the enumeration, which is treated as normal.
    return 0;
}

void ApplyPriority(pid_t tid, TThreadPriority p)
{
    // Failure (no permission) leaves the priority as it was.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceOf(p));
}

} // namespace

TThread::TThread() = default;

TThread::~TThread()
{
    Terminate();
    WaitFor();
}

void TThread::Resume()
{
    std::lock_guard lock(mutex);
    if (!started) {
        started = true;
        suspendRequested = false;
        // Created under the lock, so a new thread that calls OnOwnThread at once blocks until
        // workerId has been set.
        thread = std::thread(&TThread::Run, this);
        workerId = thread.get_id();
        return;
    }
    suspendRequested = false;
    wake.notify_all();
}

void TThread::Suspend()
{
    {
        std::lock_guard lock(mutex);
        suspendRequested = true;
    }
    // A thread suspending itself waits here at once; a request from another thread waits for the
    // worker's next safe point.
    if (OnOwnThread())
        CheckSuspended();
}

void TThread::Terminate()
{
    std::lock_guard lock(mutex);
    // Set under the mutex so that a waiter cannot test its predicate and then miss this
    // notification.
    terminated.store(true, std::memory_order_release);
    wake.notify_all();
}

void TThread::WaitFor()
{
    // A worker joining itself would deadlock, so from the worker this returns at once.
    if (OnOwnThread())
        return;
    // Keeps two callers from joining the same std::thread together; the later one finds it no
    // longer joinable.
    std::lock_guard joinLock(joinMutex);
    {
        std::lock_guard lock(mutex);
        if (!started)
            return;
    }
    if (thread.joinable())
        thread.join();
}

bool TThread::Suspended() const
{
    std::lock_guard lock(mutex);
    return !started || suspendRequested;
}

std::exception_ptr TThread::FatalException() const
{
    std::lock_guard lock(mutex);
    return fatal;
}

void TThread::SetPriority(TThreadPriority value)
{
    priority.store(value);
    // tid is 0 until Run stores it; until then the value is only stored, and Run applies it when
    // it starts.
    if (const pid_t id = tid.load(); id != 0)
        ApplyPriority(id, value);
}

void TThread::SetCurrentThreadPriority(TThreadPriority value) { ApplyPriority(::gettid(), value); }

int TThread::AvailableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 reads the calling thread's mask; hardware_concurrency is the fallback, and a 0 from it
    // becomes 1.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

// Linux keeps 16 bytes with the terminator, so 15 are kept; substr counts bytes, so a UTF-8
// character can be cut.
void TThread::NameThreadForDebugging(const std::string& name)
{
    (void)::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

void TThread::CheckSuspended()
{
    std::unique_lock lock(mutex);
    // Also ends on Terminated, so a terminated thread is never held suspended.
    wake.wait(lock, [this] { return !suspendRequested || Terminated(); });
}

bool TThread::SleepFor(int milliseconds)
{
    {
        std::unique_lock lock(mutex);
        // Only termination ends the wait early; a Resume or Suspend notification rechecks the
        // predicate and sleeps on.
        wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return Terminated(); });
    }
    // A suspension is honoured after the sleep, not during it.
    CheckSuspended();
    return !Terminated();
}

void TThread::Run()
{
    // A new thread inherits its creator's register state; after painting, the GUI thread's has the
    // AVX upper halves in use, which would slow every instruction of this worker.
    ClearAvxUpperState();
    // setpriority needs the kernel thread id, which std::thread's id does not give.
    tid.store(::gettid());
    ApplyPriority(tid.load(), priority.load());
    try {
        // A Terminate that came before the thread got here skips Execute altogether.
        if (!Terminated())
            Execute();
    } catch (...) {
        std::lock_guard lock(mutex);
        fatal = std::current_exception();
    }
    // Set even when Execute threw, so Finished tells that Execute is over, not that it succeeded.
    finished.store(true, std::memory_order_release);
}

bool TThread::OnOwnThread() const
{
    std::lock_guard lock(mutex);
    return started && workerId == std::this_thread::get_id();
}
