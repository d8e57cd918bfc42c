/*
 * Tests TThread through FunctionThread, which runs a given lambda as Execute and exposes the
 * protected CheckSuspended and SleepFor. The tests cover these behaviours: a thread runs only
 * after Start, suspends itself or is held at CheckSuspended by an outside Suspend, and is woken
 * from a sleep or a suspension by Terminate. They also check that the destructor joins a running
 * thread, that an escaping exception is kept, that names and priorities fail quietly, and that a
 * new thread starts with the AVX upper state clear. Semaphores order the two threads, so most
 * checks do not depend on timing.
 */
#include "platform/TThread.h"

#include "platform/AvxState.h"
#include "tests/fixtures/AvxUpperState.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace {

class FunctionThread : public TThread
{
public:
    explicit FunctionThread(std::function<void(FunctionThread&)> body_) : body(std::move(body_)) {}
    // Terminate and then WaitFor, so a body still running ends before `body` and the test's
    // captured locals go away.
    ~FunctionThread() override
    {
        Terminate();
        WaitFor();
    }

    using TThread::CheckSuspended;
    using TThread::SleepFor;

protected:
    void Execute() override { body(*this); }

private:
    std::function<void(FunctionThread&)> body;
};

} // namespace

TEST(TThread, RunsOnlyOnceStarted)
{
    std::atomic<int> runs{0};
    FunctionThread thread([&](FunctionThread&) { ++runs; });
    EXPECT_TRUE(thread.Suspended());
    thread.WaitFor(); // never started: returns at once
    EXPECT_EQ(runs.load(), 0);
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(thread.Finished());
    EXPECT_FALSE(thread.FatalException());
}

TEST(TThread, SuspendsItselfUntilResumed)
{
    // A pass, then wait for the next wake-up, as a discovery thread does.
    std::counting_semaphore<> passDone(0);
    std::atomic<int> passes{0};
    FunctionThread thread([&](FunctionThread& self) {
        while (!self.Terminated()) {
            ++passes;
            passDone.release();
            self.Suspend();
        }
    });
    thread.Start();
    passDone.acquire();
    // Starts at 2 because the first pass ran before the loop began.
    for (int i = 2; i <= 4; ++i) {
        // Resume only once the worker has parked itself, so each round lets exactly one more pass
        // run.
        while (!thread.Suspended())
            std::this_thread::yield();
        thread.Resume();
        passDone.acquire();
        EXPECT_EQ(passes.load(), i);
    }
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
}

TEST(TThread, SuspendFromOutsideHoldsAtTheNextSafePoint)
{
    std::counting_semaphore<> gate(0);
    std::counting_semaphore<> stepped(0);
    std::atomic<int> steps{0};
    FunctionThread thread([&](FunctionThread& self) {
        while (!self.Terminated()) {
            // The only point where a Suspend from outside takes effect for this worker.
            self.CheckSuspended();
            // Terminate may have ended the hold at CheckSuspended, so the step is skipped rather
            // than counted.
            if (self.Terminated())
                break;
            ++steps;
            stepped.release();
            gate.acquire();
        }
    });
    thread.Start();
    stepped.acquire();
    // Suspend is requested before the gate opens, so the worker meets it at its next
    // CheckSuspended.
    thread.Suspend();
    gate.release();
    // Whatever the timing, the worker must not take another step while suspended.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(steps.load(), 1);
    thread.Resume();
    stepped.acquire();
    EXPECT_EQ(steps.load(), 2);
    thread.Terminate();
    // The worker may be blocked on the gate; releasing it lets the loop see Terminated and leave.
    gate.release();
    thread.WaitFor();
}

TEST(TThread, TerminateEndsASleepAndASuspension)
{
    std::atomic<bool> sleptFully{true};
    std::counting_semaphore<> sleeping(0);
    FunctionThread sleeper([&](FunctionThread& self) {
        sleeping.release();
        // An hour's sleep makes the test hang unless Terminate cuts it short, in which case
        // SleepFor returns false.
        sleptFully = self.SleepFor(3600 * 1000);
    });
    sleeper.Start();
    sleeping.acquire();
    sleeper.Terminate();
    sleeper.WaitFor();
    EXPECT_FALSE(sleptFully.load());

    FunctionThread parked([](FunctionThread& self) { self.Suspend(); });
    parked.Start();
    while (!parked.Suspended())
        std::this_thread::yield();
    parked.Terminate();
    parked.WaitFor();
    EXPECT_TRUE(parked.Finished());
}

TEST(TThread, DestructorStopsAndJoinsARunningThread)
{
    std::atomic<bool> left{false};
    std::counting_semaphore<> running(0);
    {
        FunctionThread thread([&](FunctionThread& self) {
            running.release();
            // Spins in 1 ms sleeps until the destructor's Terminate makes SleepFor return false.
            while (self.SleepFor(1)) {
            }
            left = true;
        });
        thread.Start();
        running.acquire();
    }
    EXPECT_TRUE(left.load());
}

TEST(TThread, AnExceptionEndsExecuteAndIsKept)
{
    FunctionThread thread([](FunctionThread&) { throw std::runtime_error("lost"); });
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.FatalException());
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
}

TEST(TThread, NamesAndPrioritiesAreBestEffort)
{
    std::string name;
    FunctionThread thread([&](FunctionThread&) {
        TThread::NameThreadForDebugging("capnographReaderThread");
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
    });
    thread.SetPriority(TThreadPriority::tpHigher);
    EXPECT_EQ(thread.Priority(), TThreadPriority::tpHigher);
    thread.Start();
    thread.WaitFor();
    // Linux keeps at most 15 characters of a thread name, so the 22-character name is cut to these
    // 15.
    EXPECT_EQ(name, "capnographReade");
    thread.SetPriority(TThreadPriority::tpNormal); // after the end: no effect, no failure
}

TEST(TThread, StartsWithTheAvxUpperStateClearEvenWhenItsCreatorHasItInUse)
{
    if (!CanReadAvxStateInUse())
        GTEST_SKIP() << "the processor has no AVX or cannot tell which state is in use";
    // A plain std::thread shows that the state is inherited here: with a C library that clears it
    // on the way into the new thread there is nothing to show.
    bool plainInherits = false;
    DirtyAvxUpperState();
    ASSERT_TRUE(AvxUpperStateInUse());
    // A plain std::thread as a baseline: if it already starts with the state clear, the TThread
    // check proves nothing.
    std::thread([&] { plainInherits = AvxUpperStateInUse(); }).join();
    if (!plainInherits)
        GTEST_SKIP() << "a new thread starts with the state clear here anyway";

    bool inUse = true;
    // `inUse` starts true, so a body that never ran also fails the check.
    FunctionThread thread([&](FunctionThread&) { inUse = AvxUpperStateInUse(); });
    DirtyAvxUpperState();
    ASSERT_TRUE(AvxUpperStateInUse());
    thread.Start();
    thread.WaitFor();
    EXPECT_FALSE(inUse);
}
