#include "analysis/StressIndexAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/FormatValue.h"
#include "tests/fixtures/BreathChannels.h"
#include "tools/sim/SyntheticLung.h"
#include "tests/fixtures/ThreadOverlap.h"

namespace {

// The processing thread hands breaths over and computes at every one of them while the GUI thread
// reads what is shown, works the controls, pauses and resets, and takes the results. Every frame the
// GUI sees must be whole: its curves as long as its window, its markers inside it. Run under
// ThreadSanitizer in CI.
TEST(StressIndexAnalysisThreads, GuiReadsWholeFramesWhileBreathsArrive)
{
    SyntheticLungParams p;
    p.mode = SyntheticLungParams::Mode::VolumeControl;
    SyntheticLung lung(p);
    BreathChannels ch;
    for (const LungSample& s : lung.Generate(40))
        ch.Add(s.flow, s.pes, s.volume, s.paw);
    StressIndexAnalysis si(true);
    si.SetPressureScale(int(lung.PressureScale()));
    si.SetFlowScale(int(lung.FlowScale()));
    for (int i = 0; i < 12; ++i)
        si.DownTime();

    ThreadOverlap overlap;
    std::thread processing([&] {
        overlap.WaitForReader();
        for (int round = 0; overlap.MoreRounds(round, 10); ++round)
            for (const LungBreathTruth& b : lung.Breaths()) {
                if (b.start < 200 || b.endOfInspiration + 200 > ch.Count())
                    continue;
                si.OnBreath(b.start, ch.EndOfInspiration(b.start), &ch.flow, &ch.paw, b.endOfInspiration + 200,
                            &ch.pes);
            }
        overlap.done.store(true);
    });

    overlap.readerRunning.store(true);
    for (int i = 0; !overlap.done.load(); ++i) {
        si.SetPaused(i % 7 == 0);
        if (i % 11 == 0)
            si.Reset();
        if (i % 5 == 0) {
            si.UpTolerance();
            si.DownTolerance();
            (void)si.IntervalText();
        }
        (void)si.TakeStressIndex();
        (void)si.TakeStressIndexTransp();
        if (!si.TakePending())
            continue;
        const StressIndexAnalysis::Frame f = si.Shown();
        ASSERT_EQ(f.flow.size(), size_t(f.windowLength));
        ASSERT_EQ(f.paw.size(), size_t(f.windowLength));
        ASSERT_EQ(f.ptransp.size(), size_t(f.windowLength));
        ASSERT_TRUE(f.windowLength == 0 || f.inspirationEnd < f.windowLength);
        ++overlap.seen;
    }
    processing.join();
    EXPECT_GT(overlap.seen.load(), 0);
    // With the GUI gone quiet, the next breath is computed and shown whole.
    si.SetPaused(false);
    const LungBreathTruth& b = lung.Breaths().at(3);
    si.OnBreath(b.start, ch.EndOfInspiration(b.start), &ch.flow, &ch.paw, b.endOfInspiration + 200, &ch.pes);
    EXPECT_NEAR(si.TakeStressIndex(), 1.0, 0.05);
    EXPECT_EQ(si.Shown().stressIndexText, FormatValue(float(si.PawFit().b), 3));
}

} // namespace
