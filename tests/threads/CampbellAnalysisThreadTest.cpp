#include "analysis/CampbellAnalysis.h"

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
// of its results and its breath is one breath. Run under ThreadSanitizer in CI.
TEST(CampbellAnalysisThreads, GuiReadsWholeFramesWhileBreathsArrive)
{
    SyntheticLungParams p;
    p.mode = SyntheticLungParams::Mode::Spontaneous;
    p.muscleAmplitude = 8;
    p.expiratoryValveResistance = 30;
    SyntheticLung lung(p);
    BreathChannels ch;
    for (const LungSample& s : lung.Generate(40))
        ch.Add(s.flow, s.pes, s.volume, s.paw);
    CampbellAnalysis campbell;
    campbell.SetPressureScale(int(lung.PressureScale()));
    ThreadOverlap overlap;

    std::thread processing([&] {
        overlap.WaitForReader();
        const uint32_t n = ch.Count();
        for (int round = 0; overlap.MoreRounds(round, 20); ++round) {
            for (const LungBreathTruth& b : lung.Breaths()) {
                if (b.end + 1 >= n)
                    continue;
                campbell.LoadBreath(n - b.start - 1, n - b.end - 1, n - b.endOfInspiration - 1, &ch.pes, &ch.volume,
                                    lung.LungCompliance(), 20);
            }
            campbell.Reset();
        }
        overlap.done.store(true);
    });

    overlap.readerRunning.store(true);
    for (int i = 0; !overlap.done.load(); ++i) {
        campbell.Compliance().Set(int16_t(150 + i % 100));
        campbell.SetPaused(i % 7 == 0);
        if (i % 5 == 0)
            campbell.RRCheckClick(false);
        (void)campbell.GetWobInsp();
        if (!campbell.TakePending())
            continue;
        const CampbellAnalysis::Frame f = campbell.Shown();
        ASSERT_EQ(f.breath.pes.size(), f.breath.volume.size());
        ASSERT_LT(f.breath.lastInspiratory, f.breath.Count());
        ASSERT_EQ(f.valueTexts[CampbellAnalysis::kElast], FormatValue(float(f.results[CampbellAnalysis::kElast]), 1))
            << "a frame mixes two breaths";
        ++overlap.seen;
    }
    processing.join();
    EXPECT_GT(overlap.seen.load(), 0);
}

} // namespace
