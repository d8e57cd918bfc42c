/*
 * Checks the floating-point buffer that sums stretches of an integer TDataBuffer, divides them,
 * indexes backwards round a fixed ring of kSize points and median-filters it. Accumulate adds the
 * source samples from its first index up to but not including its second, so two passes divided by
 * 2 give the source stretch back. Out-of-range reads give 20.0, and out-of-range writes are
 * dropped.
 */
#include "model/TDoubleDataBuffer.h"

#include "model/TDataBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

namespace {

TEST(TDoubleDataBuffer, AccumulateTwiceAndDivideGivesTheStretchBack)
{
    TDataBuffer source;
    for (int i = 0; i < 400; ++i)
        source.Add(i * 3 - 100);
    auto sum = std::make_unique<TDoubleDataBuffer>();
    // Absolute indices 50 to 349 give 300 points, starting at source.GetAt(50).
    sum->Accumulate(source, 50, 350);
    sum->Accumulate(source, 50, 350);
    EXPECT_EQ(sum->GetCount(), 300);
    sum->DivideAll(2.0);
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_DOUBLE_EQ(sum->GetAt(i), source.GetAt(50 + i)) << i;
    EXPECT_EQ(sum->GetAt(300), 0.0);
}

TEST(TDoubleDataBuffer, DivideByZeroChangesNothing)
{
    TDataBuffer source;
    for (int i = 0; i < 10; ++i)
        source.Add(i * 7 + 1);
    auto sum = std::make_unique<TDoubleDataBuffer>();
    sum->Accumulate(source, 1, 9);
    // Dividing by zero leaves the sums as they were rather than making them infinite.
    sum->DivideAll(0.0);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(sum->GetAt(i), double(source.GetAt(1 + i)));
}

TEST(TDoubleDataBuffer, BackwardIndexingRingsOverAllPoints)
{
    auto b = std::make_unique<TDoubleDataBuffer>();
    b->SetBack(0, 1.5);
    b->SetBack(1, 2.5); // count 0: position 1 is the last point of the array
    EXPECT_EQ(b->GetLast(), 1.5);
    EXPECT_EQ(b->GetBack(1), 2.5);
    EXPECT_EQ(b->GetBack(TDoubleDataBuffer::kSize), 20.0);
    b->SetBack(TDoubleDataBuffer::kSize, 9.0); // ignored
    EXPECT_EQ(b->GetBack(0), 1.5);
}

TEST(TDoubleDataBuffer, MedianFilterKeepsAConstantAndRemovesASpike)
{
    auto b = std::make_unique<TDoubleDataBuffer>();
    for (uint32_t n = 0; n < uint32_t(TDoubleDataBuffer::kSize); ++n)
        b->SetBack(n, 4.0);
    b->MedianFilter();
    for (uint32_t n = 0; n < uint32_t(TDoubleDataBuffer::kSize); ++n)
        ASSERT_EQ(b->GetBack(n), 4.0) << n;

    // A single spike of 50 among 4s is taken out and every point reads 4 again, just as the flat
    // run above stayed unchanged.
    b->SetBack(100, 50.0);
    b->MedianFilter();
    for (uint32_t n = 0; n < uint32_t(TDoubleDataBuffer::kSize); ++n)
        ASSERT_EQ(b->GetBack(n), 4.0) << n;
}

TEST(TDoubleDataBuffer, Median5)
{
    struct Case
    {
        double v[5];
        double median;
    };
    const Case cases[] = {
        {{5, 1, 4, 2, 3}, 3}, {{1, 1, 2, 2, 3}, 2}, {{1, 1, 1, 2, 3}, 1}, {{9, 9, 9, 9, 9}, 9}, {{-1, 7, 7, 0, 8}, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDoubleDataBuffer::Median5(c.v), c.median);
    // Every arrangement of few distinct values (ties everywhere): the third of the sorted five.
    for (int code = 0; code < 3 * 3 * 3 * 3 * 3; ++code) {
        double v[5];
        for (int k = 0, c = code; k < 5; ++k, c /= 3)
            v[k] = c % 3 - 1;
        double sorted[5] = {v[0], v[1], v[2], v[3], v[4]};
        std::sort(sorted, sorted + 5);
        ASSERT_EQ(TDoubleDataBuffer::Median5(v), sorted[2]) << code;
    }
}

} // namespace
