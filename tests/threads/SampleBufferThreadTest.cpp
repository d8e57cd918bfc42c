#include "model/TDataBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The loader fills a review buffer past the memory it committed at first while the GUI reads it:
// every sample a reader can see holds its value, by index and counted back from the newest. Run
// under ThreadSanitizer in CI.
TEST(SampleBuffer, AReaderSeesEverySampleWhileTheBufferGrows)
{
    TDataBuffer b(nullptr, TDataBuffer::kWholeStudyCapacity);
    const uint32_t n = TDataBuffer::kCapacity + 2 * TDataBuffer::kCommitStep;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t i = 1; i <= n; ++i)
            b.Add(int(i));
        done.store(true, std::memory_order_release);
    });
    uint64_t reads = 0, wrong = 0;
    while (!done.load(std::memory_order_acquire)) {
        const uint32_t count = b.GetCount();
        if (count < 2)
            continue;
        // The newest samples, the oldest, and one in the middle.
        for (uint32_t i : {count - 1, count / 2, 1u}) {
            wrong += b.GetAt(i) != int(i);
            ++reads;
        }
        const int back = b.GetBack(count / 3);
        // A newer sample may have come meanwhile: GetBack counts from the newest of its own moment.
        wrong += back < int(count - count / 3);
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(b.GetCount(), n);
    EXPECT_EQ(b.GetAt(n - 1), int(n - 1));
}

} // namespace
