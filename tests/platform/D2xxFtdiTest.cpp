#include <gtest/gtest.h>

#include "platform/D2xxFtdi.h"

namespace {

// Runs on any machine: whatever FTDI chips are plugged in, nothing past the list opens and no
// call on a handle that was never opened succeeds.
TEST(D2xxFtdi, UnknownIndicesAndHandlesFailCleanly)
{
    D2xxFtdi driver;
    uint32_t count = 0;
    const int listed = driver.CreateDeviceInfoList(count);
    EXPECT_TRUE(listed == kD2xxOk || count == 0);
    int handle = 0;
    EXPECT_NE(driver.Open(static_cast<int>(count), handle), kD2xxOk);
    EXPECT_EQ(handle, D2xxDriver::kNoHandle);
    D2xxDeviceInfo info;
    EXPECT_NE(driver.GetDeviceInfoDetail(count, info), kD2xxOk);
    uint8_t b = 0;
    uint32_t got = 0;
    EXPECT_EQ(driver.Read(12345, &b, 1, got), kD2xxInvalidHandle);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(driver.GetQueueStatus(12345, got), kD2xxInvalidHandle);
    EXPECT_EQ(driver.Close(12345), kD2xxInvalidHandle);
}

} // namespace
