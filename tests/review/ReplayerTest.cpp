#include "review/Replayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "tests/fixtures/ReviewRig.h"
#include "tests/review/StudyImage.h"

namespace {

std::vector<int> Samples(const TDataBuffer* b)
{
    std::vector<int> samples;
    for (uint32_t n = b->GetCount(); n-- > 0;)
        samples.push_back(b->GetBack(n));
    return samples;
}

std::vector<int> Flows(ReviewRig& rig) { return Samples(rig.study.GetFlowBuffer()); }

} // namespace

// The device type goes out in a frame of its own, so the first sample is not spent on it; each
// sample reaches the per-frame step with its own values, in order, across runs of samples.
TEST(Replayer, DeliversEverySampleTheFirstIncluded)
{
    ReviewRig rig;
    for (int i = 1; i <= 5; ++i)
        rig.replayer.ReplaySample(i, 0, 0, 0, 0, 0);
    rig.replayer.FinishReplay();
    EXPECT_EQ(Flows(rig), (std::vector<int>{16, 32, 48, 64, 80}));
    EXPECT_EQ(rig.parser.GetDeviceType(), 4);

    rig.replayer.ReplaySample(-1, 0, 2.5, 0, 0, 0);
    rig.replayer.ReplaySample(-2, 0, 2.5, 0, 0, 0);
    rig.replayer.FinishReplay();
    rig.replayer.FinishReplay();
    EXPECT_EQ(Flows(rig), (std::vector<int>{16, 32, 48, 64, 80, -16, -32}));
    EXPECT_EQ(rig.replayer.GetReplayedCount(), 7u);
    EXPECT_EQ(rig.view.frames, 7);
    EXPECT_EQ(rig.study.GetPawBuffer()->GetLast(), 40);
    EXPECT_FALSE(rig.replayer.GetReplayState().replaying);
}

// Each sample keeps the volume it was recorded with, rounded to whole ml; only a sample given
// without one takes its frame's, the encoder's integral of the flows above 5 l/min.
TEST(Replayer, EachSampleKeepsItsOwnVolume)
{
    ReviewRig rig;
    const double volumes[] = {0.4, 2.6, 7, -3, 12.345};
    for (double v : volumes)
        rig.replayer.ReplaySample(3, v, 0, 0, 0, 0); // below 5 l/min: the encoder integrates nothing
    rig.replayer.FinishReplay();
    EXPECT_EQ(Samples(rig.study.GetLiveSignals()->GetRawVolumeBuffer()), (std::vector<int>{0, 3, 7, -3, 12}));
    EXPECT_EQ(Samples(rig.study.GetVolumeBuffer()), (std::vector<int>{0, 3, 7, -3, 12})) << "no breath: no baseline";

    for (int i = 0; i < 3; ++i)
        rig.replayer.ReplaySample(60, std::nan(""), 0, 0, 0, 0);
    rig.replayer.FinishReplay();
    // 60 l/min is 1000 / 256 ml per sample.
    EXPECT_EQ(Samples(rig.study.GetLiveSignals()->GetRawVolumeBuffer()),
              (std::vector<int>{0, 3, 7, -3, 12, 3, 7, 11}));
}

// A recorded volume is whole already: no step of it, nor of the baseline the breath starts add to
// it, is taken for a wrap of the monitor's 16-bit counter.
TEST(Replayer, ARecordedVolumeIsReplayedWholeWhateverItsSteps)
{
    ReviewRig rig;
    const std::vector<int> volumes = {0, 50000, 50000, -30000, 20000, 45000, -65536, 65536};
    for (int v : volumes)
        rig.replayer.ReplaySample(3, v, 0, 0, 0, 0);
    rig.replayer.FinishReplay();
    EXPECT_EQ(Samples(rig.study.GetLiveSignals()->GetRawVolumeBuffer()), volumes);
    EXPECT_EQ(Samples(rig.study.GetVolumeBuffer()), volumes);

    // So from a study file.
    StudyImage image;
    image.AddPack(StudyImage::Channels(0, 50000 * 1000, 0, 0, 0, 0));
    ReviewRig loaded;
    loaded.LoadAndRemove(WriteTempFile(image.bytes));
    EXPECT_EQ(loaded.Seen().message, "");
    EXPECT_EQ(loaded.study.GetVolumeBuffer()->GetLast(), 50000);

    // A breath starts where 45,000 ml were recorded, and the recording goes on from there: the
    // baseline steps by 45,000 ml, and the running volume with it.
    ReviewRig breathing;
    for (int phase = 0; phase < 4; ++phase)
        for (int i = 0; i < 128; ++i)
            breathing.replayer.ReplaySample(phase % 2 ? 20 : -20, 45000, 0, 0, 0, 0);
    breathing.replayer.FinishReplay();
    int starts = 0;
    for (const TBreath* b = breathing.study.GetFirstBreath(); b; b = b->GetNext())
        ++starts;
    ASSERT_EQ(starts, 2);
    EXPECT_EQ(breathing.study.GetVolumeBuffer()->GetLast(), 45000);
    EXPECT_EQ(breathing.study.GetLiveSignals()->GetRawVolumeBuffer()->GetLast(), 45000 * (1 + starts));
}
