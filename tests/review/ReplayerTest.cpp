#include "review/Replayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/TDataBuffer.h"
#include "tests/fixtures/ReviewRig.h"

namespace {

std::vector<int> Flows(ReviewRig& rig)
{
    std::vector<int> flows;
    TDataBuffer* b = rig.study.GetFlowBuffer();
    for (uint32_t n = b->GetCount(); n-- > 0;)
        flows.push_back(b->GetBack(n));
    return flows;
}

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
    EXPECT_TRUE(rig.replayer.GetReplayState().frameVolume);
    EXPECT_FALSE(rig.replayer.GetReplayState().replaying);
}
