/*
 * Checks that a TKXThread calls its owner's RunCapnographLoop on a thread named acqThread, and
 * that leaving the reader's scope ends the loop before the test reads the results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <string>
#include <thread>

#include "acquisition/TKXThread.h"

namespace {

struct Loop : TKXThread::Owner
{
    void RunCapnographLoop(LinkWait& wait) override
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        threadName = name;
        // The test relies on Pause returning false once the reader, destroyed at the end of the
        // inner scope, is stopped.
        while (wait.Pause(5))
            ++passes;
        ended = true;
    }
    std::string threadName; // written before the first pass, read after the join
    std::atomic<int> passes{0};
    std::atomic<bool> ended{false};
};

TEST(TKXThread, RunsTheOwnersLoopUntilStopped)
{
    Loop loop;
    {
        TKXThread reader;
        reader.SetOwner(&loop);
        reader.Start();
        while (loop.passes.load() < 3)
            std::this_thread::yield();
    }
    EXPECT_TRUE(loop.ended);
    EXPECT_EQ(loop.threadName, "acqThread");
}

} // namespace
