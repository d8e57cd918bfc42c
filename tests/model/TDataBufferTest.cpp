#include "model/TDataBuffer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(TDataBuffer, NewBufferIsEmpty)
{
    TDataBuffer b;
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetLast(), 0);
    EXPECT_EQ(b.GetAt(0), 0);
}

TEST(TDataBuffer, ResetOffsetAddressesByAbsoluteIndex)
{
    TDataBuffer b;
    b.Reset(1000);
    b.Add(11);
    b.Add(22);
    b.Add(33);
    EXPECT_EQ(b.GetCount(), 1003u);
    EXPECT_EQ(b.GetAt(1001), 11);
    EXPECT_EQ(b.GetAt(1002), 22);
    EXPECT_EQ(b.GetAt(1003), 0); // the newest is read through GetLast/GetBack
    EXPECT_EQ(b.GetAt(999), 0);
    EXPECT_EQ(b.GetBack(0), 33);
    EXPECT_EQ(b.GetBack(2), 11);
    EXPECT_EQ(b.GetLast(), 33);
}

TEST(TDataBuffer, HalvesAtCapacityKeepingAbsoluteIndices)
{
    auto b = std::make_unique<TDataBuffer>();
    const uint32_t n = TDataBuffer::kCapacity;
    for (uint32_t i = 1; i < n; ++i)
        b->Add(int(i));
    EXPECT_EQ(b->Offset(), 0u);
    EXPECT_EQ(b->RawCount(), n - 1);
    EXPECT_EQ(b->GetAt(1), 1);

    b->Add(int(n));
    EXPECT_EQ(b->RawCount(), TDataBuffer::kHalf);
    EXPECT_EQ(b->Offset(), TDataBuffer::kHalf);
    EXPECT_EQ(b->GetCount(), n);
    EXPECT_EQ(b->GetLast(), int(n));
    for (uint32_t i : {TDataBuffer::kHalf, TDataBuffer::kHalf + 1, n - 2, n - 1})
        EXPECT_EQ(b->GetAt(i), int(i)) << i;
    EXPECT_EQ(b->GetAt(TDataBuffer::kHalf - 1), 0); // dropped
    EXPECT_EQ(b->GetBack(1), int(n - 1));
    // Behind the kept half the ring holds only zeros.
    EXPECT_EQ(b->GetBack(TDataBuffer::kHalf + 1), 0);
}

TEST(TDataBuffer, GetBackBeyondTheRingIsTwenty)
{
    TDataBuffer b;
    b.Add(5);
    EXPECT_EQ(b.GetBack(TDataBuffer::kCapacity), 20);
    EXPECT_EQ(b.GetBack(TDataBuffer::kCapacity - 1), 0);
}

TEST(TDataBuffer, SubtractFromLastTouchesTheNewestSamplesOnly)
{
    TDataBuffer b;
    for (int v : {10, 20, 30, 40})
        b.Add(v);
    b.SubtractFromLast(5, 2);
    EXPECT_EQ(b.GetAt(1), 10);
    EXPECT_EQ(b.GetAt(2), 20);
    EXPECT_EQ(b.GetAt(3), 25);
    EXPECT_EQ(b.GetLast(), 35);
}

TEST(TDataBuffer, ResetClearsEveryStoredSampleIncludingTheNewest)
{
    TDataBuffer b;
    for (int v : {7, 8, 9})
        b.Add(v);
    b.Reset(0);
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetLast(), 0);
    for (uint32_t n : {0u, 1u, 2u, TDataBuffer::kCapacity - 3})
        EXPECT_EQ(b.GetBack(n), 0) << n;
}

} // namespace
