#include "model/TDataBuffer.h"

#include "model/StudyData.h"
#include "model/StudySignals.h"

#include <gtest/gtest.h>

#include <climits>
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

// The programs' capacity, and the small ones that tests and fuzz targets give a buffer.
TEST(TDataBuffer, HalvesAtCapacityKeepingAbsoluteIndices)
{
    struct Case
    {
        uint32_t asked;
        uint32_t capacity;
    };
    for (const Case c : {Case{TDataBuffer::kCapacity, TDataBuffer::kCapacity}, Case{1000, 1000}, Case{1001, 1000},
                         Case{0, TDataBuffer::kMinCapacity}}) {
        SCOPED_TRACE(c.asked);
        auto b = c.asked == TDataBuffer::kCapacity ? std::make_unique<TDataBuffer>()
                                                   : std::make_unique<TDataBuffer>(nullptr, c.asked);
        ASSERT_EQ(b->Capacity(), c.capacity);
        const uint32_t n = b->Capacity();
        const uint32_t half = b->Half();
        ASSERT_EQ(half, n / 2);
        for (uint32_t i = 1; i < n; ++i)
            b->Add(int(i));
        EXPECT_EQ(b->Offset(), 0u);
        EXPECT_EQ(b->RawCount(), n - 1);
        EXPECT_EQ(b->GetAt(1), 1);

        b->Add(int(n));
        EXPECT_EQ(b->RawCount(), half);
        EXPECT_EQ(b->Offset(), half);
        EXPECT_EQ(b->GetCount(), n);
        EXPECT_EQ(b->GetLast(), int(n));
        for (uint32_t i : {half, half + 1, n - 2, n - 1})
            EXPECT_EQ(b->GetAt(i), int(i)) << i;
        EXPECT_EQ(b->GetAt(half - 1), 0); // dropped
        EXPECT_EQ(b->GetBack(1), int(n - 1));
        // Behind the kept half the ring holds only zeros.
        EXPECT_EQ(b->GetBack(half + 1), 0);
        EXPECT_EQ(b->GetBack(n), 20);
    }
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

// Past the int range a sample stays at its end.
TEST(TDataBuffer, SubtractFromLastStopsAtTheEndsOfTheIntRange)
{
    const struct
    {
        int value, subtracted, result;
    } cases[] = {
        {INT32_MIN + 5, 10, INT32_MIN}, {INT32_MAX - 1, -10, INT32_MAX}, {0, INT32_MIN, INT32_MAX},
        {-1, INT32_MAX, INT32_MIN},     {-1, INT32_MIN, INT32_MAX},      {INT32_MIN, INT32_MIN, 0},
    };
    for (const auto& c : cases) {
        TDataBuffer b(nullptr, TDataBuffer::kMinCapacity);
        b.Add(c.value);
        b.SubtractFromLast(c.subtracted, 1);
        EXPECT_EQ(b.GetLast(), c.result) << c.value << " - " << c.subtracted;
    }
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

TEST(TDataBuffer, AStudyKeepsThreeMillionSamplesUnlessToldOtherwise)
{
    const auto programs = std::make_unique<StudyData>();
    const auto small = std::make_unique<StudyData>(nullptr, 512);
    StudySignals& live = *programs->GetLiveSignals();
    StudySignals& few = *small->GetLiveSignals();
    for (TDataBuffer* b : {live.GetFlowBuffer(), live.GetRawVolumeBuffer(), live.GetVolumeBuffer(), live.GetPawBuffer(),
                           live.GetPesBuffer(), live.GetPtranspBuffer(), live.GetPgaBuffer(), live.GetPdiBuffer(),
                           live.GetCO2Buffer()})
        EXPECT_EQ(b->Capacity(), 3000000u);
    for (TDataBuffer* b : {few.GetFlowBuffer(), few.GetRawVolumeBuffer(), few.GetVolumeBuffer(), few.GetPawBuffer(),
                           few.GetPesBuffer(), few.GetPtranspBuffer(), few.GetPgaBuffer(), few.GetPdiBuffer(),
                           few.GetCO2Buffer()})
        EXPECT_EQ(b->Capacity(), 512u);
}

} // namespace
