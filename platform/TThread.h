#pragma once
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// Worker thread: derive and implement Execute. A thread is created suspended; Start or Resume runs it
// (the system thread only comes into being then, after the derived object is complete).
//
// Suspend takes effect at once when the thread suspends itself, and at its next safe point
// (CheckSuspended, SleepFor) when another thread asks. Terminate only asks: Execute polls Terminated.
// A derived class whose Execute uses its own members calls Terminate and WaitFor in its destructor.
class TThread
{
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start() { Resume(); }
    // Runs a thread that was not started yet, or wakes a suspended one; otherwise nothing happens.
    void Resume();
    void Suspend();
    void Terminate();
    // Blocks until Execute has returned; returns at once for a thread that never ran.
    void WaitFor();

    bool Terminated() const { return terminated.load(std::memory_order_acquire); }
    bool Suspended() const;
    bool Finished() const { return finished.load(std::memory_order_acquire); }
    // The exception that ended Execute, if any.
    std::exception_ptr FatalException() const;

    // Best effort: without the right to raise a priority it stays as it is, silently.
    void SetPriority(TThreadPriority value);
    TThreadPriority Priority() const { return priority.load(); }
    static void SetCurrentThreadPriority(TThreadPriority value);
    // The processors this process may run on (its affinity, as taskset sets it); at least 1.
    static int AvailableProcessors();
    // Names the calling thread for debuggers (at most 15 characters are kept).
    static void NameThreadForDebugging(const std::string& name);

protected:
    virtual void Execute() = 0;
    // A safe point: waits here while a suspension is pending, until resumed or terminated.
    void CheckSuspended();
    // Sleeps, returning early when the thread is terminated; a safe point afterwards.
    // Returns false when terminated.
    bool SleepFor(int milliseconds);

private:
    void Run();
    bool OnOwnThread() const;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
    std::thread::id workerId;
    std::mutex joinMutex;
    bool started = false;
    bool suspendRequested = false;
    std::exception_ptr fatal;
    std::atomic<bool> terminated{false};
    std::atomic<bool> finished{false};
    std::atomic<TThreadPriority> priority{TThreadPriority::tpNormal};
    std::atomic<pid_t> tid{0};
};
