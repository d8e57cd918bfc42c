/*
 * Checks the sample buffer's addressing and limits through its public calls. Samples are counted
 * from 1 by absolute index. GetAt reads stored samples by that index, while GetLast and GetBack
 * reach the newest sample and count back from it; GetBack past the ring yields 20. A
 * fixed-capacity buffer halves itself when full and raises Offset so absolute indices stay valid,
 * while a whole-study buffer commits more memory in steps and drops nothing. Other cases cover
 * saturating subtraction from the newest samples, Reset, Release, the committed-byte estimate and
 * the capacity StudyData gives each signal buffer.
 */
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
    // An empty buffer reads 0 rather than failing, both for the newest sample and for index 0.
    EXPECT_EQ(b.GetLast(), 0);
    EXPECT_EQ(b.GetAt(0), 0);
}

TEST(TDataBuffer, ResetOffsetAddressesByAbsoluteIndex)
{
    TDataBuffer b;
    // Reset(1000) starts the count at 1000, so the three samples added next take absolute indices
    // 1001 to 1003 and GetCount reports 1003.
    b.Reset(1000);
    b.Add(11);
    b.Add(22);
    b.Add(33);
    EXPECT_EQ(b.GetCount(), 1003u);
    EXPECT_EQ(b.GetAt(1001), 11);
    EXPECT_EQ(b.GetAt(1002), 22);
    EXPECT_EQ(b.GetAt(1003), 0); // the newest is read through GetLast/GetBack
    // Index 999 lies before the reset point, where nothing was stored, so it reads 0.
    EXPECT_EQ(b.GetAt(999), 0);
    EXPECT_EQ(b.GetBack(0), 33);
    // GetBack counts from the newest: 0 gives 33, and 2, two samples earlier, gives 11.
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
    // Each case pairs the capacity asked for with the one the buffer takes. kCapacity goes through
    // the default constructor, 1001 is taken as 1000, and 0 falls back to kMinCapacity.
    for (const Case c : {Case{TDataBuffer::kCapacity, TDataBuffer::kCapacity}, Case{1000, 1000}, Case{1001, 1000},
                         Case{0, TDataBuffer::kMinCapacity}}) {
        SCOPED_TRACE(c.asked);
        auto b = c.asked == TDataBuffer::kCapacity ? std::make_unique<TDataBuffer>()
                                                   : std::make_unique<TDataBuffer>(nullptr, c.asked);
        ASSERT_EQ(b->Capacity(), c.capacity);
        const uint32_t n = b->Capacity();
        const uint32_t half = b->Half();
        ASSERT_EQ(half, n / 2);
        // Samples 1 to n-1 fill all but one slot, so no halving has happened yet: the offset is
        // still 0 and sample 1 is still readable.
        for (uint32_t i = 1; i < n; ++i)
            b->Add(int(i));
        EXPECT_EQ(b->Offset(), 0u);
        EXPECT_EQ(b->RawCount(), n - 1);
        EXPECT_EQ(b->GetAt(1), 1);

        // The nth sample fills the ring and triggers the halving. With n = 1000, RawCount and
        // Offset both become 500 and GetCount stays 1000, so index 500 still reads 500 and 999
        // reads 999.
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
        // Counting back the full capacity runs past the ring and gives 20, the same out-of-range
        // value the next test checks.
        EXPECT_EQ(b->GetBack(n), 20);
    }
}

TEST(TDataBuffer, GetBackBeyondTheRingIsTwenty)
{
    TDataBuffer b;
    b.Add(5);
    // Any distance below kCapacity stays inside the ring and reads an empty slot as 0; kCapacity
    // itself is past the ring and reads 20.
    EXPECT_EQ(b.GetBack(TDataBuffer::kCapacity), 20);
    EXPECT_EQ(b.GetBack(TDataBuffer::kCapacity - 1), 0);
}

TEST(TDataBuffer, SubtractFromLastTouchesTheNewestSamplesOnly)
{
    TDataBuffer b;
    for (int v : {10, 20, 30, 40})
        b.Add(v);
    // Subtracts 5 from the two newest samples only: 30 becomes 25 and 40 becomes 35, while 10 and
    // 20 keep their values.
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
    // Each case stores one sample and subtracts from it alone. The result clamps at INT32_MIN or
    // INT32_MAX instead of wrapping: 0 minus INT32_MIN gives INT32_MAX, while INT32_MIN minus
    // itself is exactly 0.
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
    // Reset(0) puts the count back to zero and clears the stored values as well, so even slots far
    // back in the ring read 0 and nothing of 7, 8 or 9 survives.
    b.Reset(0);
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetLast(), 0);
    for (uint32_t n : {0u, 1u, 2u, TDataBuffer::kCapacity - 3})
        EXPECT_EQ(b.GetBack(n), 0) << n;
}

// The review program's buffers never drop a sample: past the live capacity they commit memory in
// steps, and every sample stays where it was, by absolute index and counted back from the newest.
TEST(TDataBuffer, AWholeStudyBufferGrowsAndKeepsEverySample)
{
    // Asking for kWholeStudyCapacity keeps that as the capacity but commits only kCapacity samples
    // at first.
    TDataBuffer b(nullptr, TDataBuffer::kWholeStudyCapacity);
    EXPECT_EQ(b.Capacity(), TDataBuffer::kWholeStudyCapacity);
    EXPECT_EQ(b.Committed(), TDataBuffer::kCapacity);
    const uint32_t n = TDataBuffer::kCapacity + TDataBuffer::kCommitStep + 10;
    for (uint32_t i = 1; i <= n; ++i)
        b.Add(int(i));
    EXPECT_EQ(b.Offset(), 0u);
    EXPECT_EQ(b.GetCount(), n);
    EXPECT_EQ(b.Committed(), 4u * TDataBuffer::kCommitStep); // 4,048,586 rounded up to a step
    // These indices lie before, at and after the end of the first committed block and inside the
    // third step. Each still reads its own value because Offset stays 0.
    for (uint32_t i : {1u, 2u, TDataBuffer::kCapacity / 2, TDataBuffer::kCapacity - 1, TDataBuffer::kCapacity,
                       TDataBuffer::kCapacity + 1, 3u * TDataBuffer::kCommitStep + 5, n - 1})
        EXPECT_EQ(b.GetAt(i), int(i)) << i;
    EXPECT_EQ(b.GetLast(), int(n));
    EXPECT_EQ(b.GetBack(n - 1), 1);
    // Before the first sample, and where no memory is committed yet, the ring holds nothing.
    EXPECT_EQ(b.GetBack(n), 0);
    EXPECT_EQ(b.GetBack(n + 1), 0);
    EXPECT_EQ(b.GetBack(TDataBuffer::kWholeStudyCapacity - 1), 0);
    // Only the full capacity lies past the ring; one less still addresses uncommitted memory and
    // reads 0.
    EXPECT_EQ(b.GetBack(TDataBuffer::kWholeStudyCapacity), 20);
    b.SubtractFromLast(1, n + 5); // reaches round the ring past the committed memory
    // Every stored sample lost 1, so sample 1 reads 0 and the newest reads n-1; the reach beyond n
    // changes nothing readable.
    EXPECT_EQ(b.GetAt(1), 0);
    EXPECT_EQ(b.GetLast(), int(n) - 1);
    b.Reset(0);
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetBack(5), 0);
    // After Reset the next sample is again the newest at absolute index 1, read through GetLast
    // while GetAt(1) gives 0.
    b.Add(7);
    EXPECT_EQ(b.GetAt(1), 0);
    EXPECT_EQ(b.GetLast(), 7);
}

// A study the review drops gives its memory back; the buffer then fills as a new one does.
TEST(TDataBuffer, AReleasedBufferIsEmptyAndGrowsAgain)
{
    TDataBuffer b(nullptr, TDataBuffer::kWholeStudyCapacity);
    const uint32_t n = TDataBuffer::kCapacity + TDataBuffer::kCommitStep + 10;
    // Each pass fills past the first commit step and then releases. The second pass adds 1 to
    // every value, so a sample left over from the first pass would be noticed.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (uint32_t i = 1; i <= n; ++i)
            b.Add(int(i) + pass);
        ASSERT_EQ(b.Committed(), 4u * TDataBuffer::kCommitStep);
        EXPECT_EQ(b.GetAt(n - 1), int(n - 1) + pass);
        EXPECT_EQ(b.GetLast(), int(n) + pass);
        // Release empties the buffer and gives back committed memory down to kCapacity, so a read
        // beyond the first step sees 0 and not a value from the earlier pass.
        b.Release();
        EXPECT_EQ(b.GetCount(), 0u);
        EXPECT_EQ(b.Committed(), TDataBuffer::kCapacity);
        EXPECT_EQ(b.GetBack(0), 0);
        EXPECT_EQ(b.GetBack(5), 0);
        EXPECT_EQ(b.GetBack(n), 0) << "past the first step: given back, reads nothing";
    }
    b.Add(7);
    EXPECT_EQ(b.GetAt(1), 0);
    EXPECT_EQ(b.GetLast(), 7);
}

TEST(TDataBuffer, CommittedMemoryFollowsTheSamples)
{
    const struct
    {
        uint32_t capacity;
        uint64_t samples;
        uint64_t samplesCommitted;
    } cases[] = {
        {TDataBuffer::kCapacity, 0, TDataBuffer::kCapacity},
        {TDataBuffer::kCapacity, 40000000, TDataBuffer::kCapacity}, // halves instead
        {1000, 10, 1000},
        {TDataBuffer::kWholeStudyCapacity, 100, TDataBuffer::kCapacity},
        {TDataBuffer::kWholeStudyCapacity, TDataBuffer::kCapacity, TDataBuffer::kCapacity},
        {TDataBuffer::kWholeStudyCapacity, TDataBuffer::kCapacity + 1, 3u * TDataBuffer::kCommitStep},
        {TDataBuffer::kWholeStudyCapacity, 22118401, 22u * TDataBuffer::kCommitStep},
        {TDataBuffer::kWholeStudyCapacity, 5000000000ull, TDataBuffer::kWholeStudyCapacity},
    };
    // CommittedBytesFor predicts the memory for a capacity and sample count: at least 4 bytes per
    // committed sample and less than one 4096-byte page more. In these cases a fixed buffer
    // commits its whole capacity. A whole-study buffer commits kCapacity up to that many samples,
    // then whole commit steps, capped at its capacity.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.capacity) + " " + std::to_string(c.samples));
        const uint64_t bytes = TDataBuffer::CommittedBytesFor(c.capacity, c.samples);
        EXPECT_GE(bytes, c.samplesCommitted * 4);
        EXPECT_LT(bytes, c.samplesCommitted * 4 + 4096);
    }
}

TEST(TDataBuffer, AStudyKeepsThreeMillionSamplesUnlessToldOtherwise)
{
    // The default StudyData gives each live signal buffer 3000000 samples; the second constructor
    // argument sets another capacity, here 512.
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
