#include "analysis/PtpAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/FormatValue.h"
#include "tests/fixtures/BreathChannels.h"
#include "tools/sim/SyntheticLung.h"
#include "tests/fixtures/ThreadOverlap.h"

namespace {

// The processing thread loads and rejects breaths while the GUI thread reads what is shown, asks
// the getters and works the controls. Every frame the GUI sees must be whole: its texts are those
// of its results and its curves are as long as its window. Run under ThreadSanitizer in CI.
TEST(PtpAnalysisThreads, GuiReadsWholeFramesWhileBreathsArrive)
{
    SyntheticLungParams p;
    p.mode = SyntheticLungParams::Mode::PressureSupport;
    p.muscleAmplitude = 8;
    SyntheticLung lung(p);
    BreathChannels ch;
    for (const LungSample& s : lung.Generate(40))
        ch.Add(s.flow, s.pes, s.volume, s.paw);
    PtpAnalysis ptp;
    ptp.SetPressureScale(int(lung.PressureScale()));
    ptp.SetFlowScale(int(lung.FlowScale()));

    ThreadOverlap overlap;
    std::thread processing([&] {
        overlap.WaitForReader();
        for (int round = 0; overlap.MoreRounds(round, 20); ++round) {
            for (const LungBreathTruth& b : lung.Breaths()) {
                if (b.start < 200 || b.endOfInspiration + 200 > ch.Count())
                    continue;
                ptp.LoadBreath(b.start, b.start, b.endOfInspiration + 1, &ch.flow, &ch.pes, &ch.volume, &ch.paw,
                               lung.LungCompliance(), ch.Count());
            }
            ptp.Reset();
        }
        overlap.done.store(true);
    });

    overlap.readerRunning.store(true);
    for (int i = 0; !overlap.done.load(); ++i) {
        ptp.SetChestWallCompliance(int16_t(150 + i % 100));
        ptp.SetPaused(i % 7 == 0);
        if (i % 5 == 0)
            ptp.RRCheckClick(false);
        (void)ptp.GetPtpSystem();
        if (!ptp.TakePending())
            continue;
        const PtpAnalysis::Frame f = ptp.Shown();
        for (const auto& c : f.curves)
            ASSERT_EQ(c.size(), f.windowCount);
        ASSERT_TRUE(f.windowCount == 0 || f.markerOnset < f.windowCount);
        ASSERT_EQ(f.valueTexts[PtpAnalysis::kSystem], FormatValue(float(f.results[PtpAnalysis::kSystem]), 1))
            << "a frame mixes two breaths";
        ++overlap.seen;
    }
    processing.join();
    EXPECT_GT(overlap.seen.load(), 0);
}

} // namespace
