#include "app/ConnectionWatchdog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What one tick of the watchdog does, by the state it finds.
struct WatchdogCase
{
    bool recording;
    unsigned displayTicks;
    bool linkAlive;
    const char* expected; // "t" link tested, "d" found dead, "w" waited
};

class ConnectionWatchdogTest : public ::testing::TestWithParam<WatchdogCase>
{
};

TEST_P(ConnectionWatchdogTest, TestsTheLinkOnlyBeforeTheFirstRecording)
{
    const WatchdogCase c = GetParam();
    std::string seen;
    ConnectionWatchdog watchdog({[&] { return c.recording; }, [&] { return c.displayTicks; },
                                 [&] {
                                     seen += 't';
                                     return c.linkAlive;
                                 },
                                 [&] { seen += 'd'; }, [&] { seen += 'w'; }});
    watchdog.CheckConnectionTimerTimer();
    EXPECT_EQ(seen, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Ticks, ConnectionWatchdogTest,
                         ::testing::Values(WatchdogCase{false, 0, true, "tw"},   // waiting, link fine
                                           WatchdogCase{false, 0, false, "tdw"}, // waiting, link gone: search
                                           WatchdogCase{true, 0, false, ""},     // a recording runs
                                           WatchdogCase{false, 7, false, ""}));  // a recording ran once

} // namespace
