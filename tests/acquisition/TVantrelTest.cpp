#include "acquisition/TVantrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

struct Frame
{
    int slot;
    int value;
    int flow;
    int volume;
    int paw;
    int pes;
};

int Word(const uint8_t* b) { return static_cast<int16_t>(b[0] | b[1] << 8); }

// Decodes one encoded frame, checking its sync byte and checksum.
Frame Decode(const std::array<uint8_t, TVantrel::kFrameSize>& b)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += b[i];
    EXPECT_EQ(b[0], 0x55);
    EXPECT_EQ(b[12], sum & 0xFF);
    return {b[1], Word(&b[2]), Word(&b[4]), Word(&b[6]), Word(&b[8]), Word(&b[10])};
}

// Encodes samples and keeps the latest value of every slot.
struct Encoder
{
    TVantrel v;
    std::array<int, TVantrel::kSlotCount> slots{};
    Frame last{};

    Frame Feed(float pes, float paw, float flow)
    {
        std::array<uint8_t, TVantrel::kFrameSize> b{};
        v.EncodeSample(b.data(), pes, paw, flow);
        last = Decode(b);
        slots[last.slot] = last.value;
        return last;
    }
};

enum { kRR = 5, kRSBI, kPplat, kVT, kTi, kTe, kIE, kMV, kNIP, kPEEP, kPEF, kPIF, kPIP, kVTi, kVTe, kTiTt,
       kCdyn, kMAP, kRAW, kCstat, kPEP, kStatus };

// Square-wave lung: 1 s of 30 l/min, 0.5 s pause, 1 s of -30 l/min, 0.5 s pause (768 samples).
// With C = 31.25 ml/cmH2O each inspiratory sample (1.953125 ml) raises Paw by exactly 1/16 cmH2O;
// PEEP 5 cmH2O, resistive drop 4 cmH2O at 30 l/min. All values are exact in float.
struct SquareLung
{
    static constexpr int kPeriod = 768;

    float flow(int i) const
    {
        const int p = i % kPeriod;
        return p < 256 ? 30.0f : p < 384 ? 0.0f : p < 640 ? -30.0f : 0.0f;
    }
    float paw(int i) const
    {
        const int p = i % kPeriod;
        const int v16 = p < 256 ? p + 1 : p < 384 ? 256 : p < 640 ? 639 - p : 0; // V / C in 1/16 cmH2O
        return 5.0f + v16 / 16.0f + flow(i) / 30.0f * 4.0f;
    }
};

} // namespace

TEST(TVantrel, FirstFrameAfterResetAnnouncesDeviceType4)
{
    TVantrel v;
    v.ProcessSample(0.0f, 0.0f, 0.0f);
    const uint8_t head[4] = {v.ReadByte(), v.ReadByte(), v.ReadByte(), v.ReadByte()};
    EXPECT_EQ(head[0], 0x55);
    EXPECT_EQ(head[1], 1);
    EXPECT_EQ(head[2], 4);
    EXPECT_EQ(head[3], 0);
    for (int i = 4; i < TVantrel::kFrameSize; ++i)
        v.ReadByte();
    EXPECT_EQ(v.ReadByte(), 0) << "empty queue reads 0";
}

TEST(TVantrel, FrameCarriesTruncatedSignalsAndCyclesThroughSlots)
{
    Encoder e;
    const Frame f = e.Feed(-1.99f, 12.34f, -3.07f);
    EXPECT_EQ(f.pes, -31);
    EXPECT_EQ(f.paw, 197);
    EXPECT_EQ(f.flow, -49);
    EXPECT_EQ(f.volume, 0);

    std::vector<int> order{f.slot};
    for (int i = 0; i < 2 * TVantrel::kSlotCount; ++i)
        order.push_back(e.Feed(0.0f, 0.0f, 0.0f).slot);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], static_cast<int>((i + 1) % TVantrel::kSlotCount));
    EXPECT_EQ(e.slots[0], -13108);
    EXPECT_EQ(e.slots[1], 4);
    EXPECT_EQ(e.slots[2], 1234);
    EXPECT_EQ(e.slots[3], 1234);
}

TEST(TVantrel, VolumeIntegratesFlowAboveThreshold)
{
    Encoder e;
    for (int i = 0; i < 256; ++i)
        e.Feed(0.0f, 0.0f, 4.9f); // below 5 l/min: not integrated
    EXPECT_EQ(e.last.volume, 0);
    for (int i = 0; i < 256; ++i)
        e.Feed(0.0f, 0.0f, 60.0f);
    EXPECT_EQ(e.last.volume, 1000);
    for (int i = 0; i < 128; ++i)
        e.Feed(0.0f, 0.0f, -60.0f);
    EXPECT_EQ(e.last.volume, 500);
}

TEST(TVantrel, FlowStepReportsInspirationOnItsEighteenthSample)
{
    TVantrel v;
    const int zeros = 40;
    for (int i = 0; i < zeros; ++i)
        v.ProcessSample(0.0f, 0.0f, 0.0f);
    for (int i = 1; i <= 17; ++i) {
        v.ProcessSample(0.0f, 0.0f, 10.0f);
        EXPECT_EQ(v.GetInspirationStart(), 0) << "flow sample " << i;
    }
    v.ProcessSample(0.0f, 0.0f, 10.0f);
    // Counters count from 1: the start is the counter of the last sample without flow, which is the
    // 0-based index of the first flow sample.
    EXPECT_EQ(v.GetInspirationStart(), zeros);
}

TEST(TVantrel, ConstantFlowNeverReportsExpiration)
{
    Encoder e;
    // A first sample below the threshold: the flow begins within the replay.
    e.Feed(0.0f, 10.0f, 4.0f);
    for (int i = 0; i < 20 * TVantrel::kSlotCount; ++i)
        e.Feed(0.0f, 10.0f, 10.0f);
    EXPECT_EQ(e.v.GetExpirationStart(), 0);
    EXPECT_EQ(e.slots[kRR], 0);
    EXPECT_EQ(e.slots[kStatus], 1);
}

// A replay that begins inside an inspiration never saw that breath begin: the encoder reports its
// expiration and then the next inspiration, as the recording's own first breath came after an
// expiration.
TEST(TVantrel, InspirationUnderWayAtTheFirstSampleIsNotReported)
{
    Encoder e;
    for (int i = 0; i < 3 * TVantrel::kSlotCount; ++i)
        e.Feed(0.0f, 0.0f, 10.0f);
    EXPECT_EQ(e.slots[kStatus], 0);
    for (int i = 0; i < 3 * TVantrel::kSlotCount; ++i)
        e.Feed(0.0f, 0.0f, -10.0f);
    EXPECT_EQ(e.slots[kStatus], 0);
    const int flowFrom = 6 * TVantrel::kSlotCount;
    for (int i = 0; i < 3 * TVantrel::kSlotCount; ++i)
        e.Feed(0.0f, 0.0f, 10.0f);
    EXPECT_EQ(e.v.GetInspirationStart(), flowFrom);
    EXPECT_EQ(e.slots[kStatus], 1);
}

TEST(TVantrel, SquareLungGivesItsBreathParameters)
{
    Encoder e;
    const SquareLung lung;
    const int samples = 8 * SquareLung::kPeriod;
    long long pawSum = 0;
    for (int i = 0; i < samples; ++i) {
        e.Feed(0.0f, lung.paw(i), lung.flow(i));
        if (i >= samples - SquareLung::kPeriod)
            pawSum += static_cast<int>(lung.paw(i) * 16.0f);
    }

    // The plateau search runs until the expiration is confirmed, 18 samples into the expiratory flow,
    // and the no-flow flag holds through its 16-sample debounce: the steady Paw ramp of those samples
    // is taken as the plateau (last at 80 + 239 - 64).
    const struct
    {
        int slot;
        int expected;
    } cases[] = {
        {kRR, 20},   {kVT, 500},  {kTi, 384},   {kTe, 384},   {kIE, -10},  {kMV, 100},   {kRSBI, 40},
        {kNIP, 0},   {kPEEP, 80}, {kPEF, 480},  {kPIF, 480},  {kPIP, 400}, {kVTi, 500},  {kVTe, 500},
        {kTiTt, 50}, {kPplat, 255}, {kCdyn, 25}, {kCstat, 45}, {kRAW, 1812}, {kPEP, 254},
        {kMAP, static_cast<int>(pawSum / SquareLung::kPeriod)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e.slots[c.slot], c.expected) << "slot " << c.slot;
}

TEST(TVantrel, ZeroBreathPeriodGivesZeroRatios)
{
    // Inspiration from the very first sample leaves the breath period at 0; one expiration gives Ti
    // but no Te.
    Encoder e;
    for (int i = 0; i < 300; ++i)
        e.Feed(0.0f, 0.0f, 30.0f);
    for (int i = 0; i < 300; ++i)
        e.Feed(0.0f, 0.0f, -30.0f);
    ASSERT_GT(e.slots[kTi], 0);
    EXPECT_EQ(e.slots[kTe], 0);
    EXPECT_EQ(e.slots[kRR], 0);
    EXPECT_EQ(e.slots[kTiTt], 0);
    EXPECT_EQ(e.slots[kIE], 10);
    EXPECT_EQ(e.slots[kRSBI], 0);
    EXPECT_EQ(e.slots[kMV], 0);
    EXPECT_EQ(e.slots[kCdyn], 0) << "PIP equals PEEP";
    EXPECT_EQ(e.slots[kCstat], 0);
    EXPECT_EQ(e.slots[kStatus], 0);
}

TEST(TVantrel, DrainedQueueNeverOverflows)
{
    Encoder e;
    for (int i = 0; i < 1000; ++i)
        e.Feed(0.0f, 1.0f, 2.0f);
    EXPECT_FALSE(e.v.GetOverflow());
}

TEST(TVantrel, UndrainedQueueOverflowsAndThenWritesA)
{
    TVantrel v;
    for (int i = 0; i < 19; ++i)
        v.ProcessSample(0.0f, 1.0f, 2.0f);
    EXPECT_FALSE(v.GetOverflow()) << "247 bytes fit";
    v.ProcessSample(0.0f, 1.0f, 2.0f); // byte 256
    EXPECT_TRUE(v.GetOverflow());
    for (int i = 0; i < 255; ++i) // a full queue holds 255 bytes
        v.ReadByte();

    v.ProcessSample(0.0f, 1.0f, 2.0f);
    for (int i = 0; i < TVantrel::kFrameSize; ++i)
        EXPECT_EQ(v.ReadByte(), 'a');

    v.Reset();
    EXPECT_FALSE(v.GetOverflow());
}

TEST(TVantrel, ReplayStepEncodesFlowPawAndPes)
{
    TVantrel v;
    uint8_t b[TVantrel::kFrameSize] = {};
    EXPECT_EQ(EncodeReplaySample(v, b, 38.0, 2.0, 3.0, 12.5, 400.0, -7.0), TVantrel::kFrameSize);
    EXPECT_EQ(Word(b + 4), -112);
    EXPECT_EQ(Word(b + 6), 0) << "volume comes from the model";
    EXPECT_EQ(Word(b + 8), 200);
    EXPECT_EQ(Word(b + 10), 48);
}

// A frame handed straight out, or taken from the queue at once or after others: the same bytes.
TEST(TVantrel, AFrameHandedOutIsTheOneTheQueueGives)
{
    constexpr int kSamples = 3 * SquareLung::kPeriod;
    constexpr int kQueued = 10; // frames left in the queue before they are read
    SquareLung lung;
    TVantrel handedOut, readAtOnce, readLater;
    std::vector<uint8_t> a, b, c;
    for (int i = 0; i < kSamples; ++i) {
        std::array<uint8_t, TVantrel::kFrameSize> frame{};
        handedOut.EncodeSample(frame.data(), 2.0f, lung.paw(i), lung.flow(i));
        a.insert(a.end(), frame.begin(), frame.end());

        readAtOnce.ProcessSample(2.0f, lung.paw(i), lung.flow(i));
        for (int k = 0; k < TVantrel::kFrameSize; ++k)
            b.push_back(readAtOnce.ReadByte());

        readLater.ProcessSample(2.0f, lung.paw(i), lung.flow(i));
        if (i % kQueued == kQueued - 1)
            for (int k = 0; k < kQueued * TVantrel::kFrameSize; ++k)
                c.push_back(readLater.ReadByte());
    }
    ASSERT_EQ(a.size(), size_t(kSamples) * TVantrel::kFrameSize);
    EXPECT_EQ(a, b);
    c.resize(std::min(c.size(), a.size()));
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + static_cast<long>(c.size())), c);
    EXPECT_GT(c.size(), a.size() - kQueued * TVantrel::kFrameSize);
    EXPECT_FALSE(handedOut.GetOverflow());
    EXPECT_FALSE(readLater.GetOverflow());
}
