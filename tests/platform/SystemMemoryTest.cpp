#include "platform/SystemMemory.h"

#include <gtest/gtest.h>

TEST(SystemMemory, AvailableMemoryIsReadFromTheMeminfoText)
{
    EXPECT_EQ(AvailableMemoryBytes("MemTotal:       24576000 kB\nMemFree:        20000000 kB\n"
                                   "MemAvailable:   22334455 kB\nBuffers:           1234 kB\n"),
              22334455ull * 1024);
    EXPECT_EQ(AvailableMemoryBytes("MemTotal:       24576000 kB\n"), 0u); // an old kernel's
    EXPECT_EQ(AvailableMemoryBytes("MemAvailable: kB\n"), 0u);
    EXPECT_GT(AvailableMemoryBytes(), 0u); // this machine's
}
