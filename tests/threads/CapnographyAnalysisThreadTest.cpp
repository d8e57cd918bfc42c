/*
 * Runs the capnography engine on a synthetic lung recorded into a StudyData. The recorded breaths
 * are collected into a list and handed over in up to four rounds by a second thread, each followed
 * by refreshParameters. Meanwhile this thread toggles pause, reset, scale, PaCO2, breath and
 * picture-width controls, calls the getters and checks each pending frame. Afterwards, with one
 * breath set, the EtCO2 result is checked against the lung's parameters.
 */
#include "analysis/CapnographyAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "model/StudyData.h"
#include "model/TBreath.h"
#include "tests/fixtures/LungStudy.h"
#include "tools/sim/SyntheticLung.h"
#include "tests/fixtures/ThreadOverlap.h"

namespace {

// The processing thread hands breaths over and publishes after each while the GUI thread works the
// controls, pauses, resets, reads the results and takes what is shown. Every frame it sees must be
// whole. Run under ThreadSanitizer in CI.
TEST(CapnographyAnalysisThreads, GuiReadsWholeFramesWhileBreathsArrive)
{
    SyntheticLungParams p;
    p.alveolarCo2 = 40;
    SyntheticLung lung(p);
    StudyData study;
    RecordLung(lung, study, 40);
    std::vector<TBreath*> breaths;
    for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
        breaths.push_back(b);
    CapnographyAnalysis engine(&study, 100.0);
    engine.SetSignalBuffers(study.GetCO2Buffer(), study.GetVolumeBuffer());

    ThreadOverlap overlap;
    std::thread processing([&] {
        overlap.WaitForReader();
        for (int round = 0; overlap.MoreRounds(round, 4); ++round)
            for (TBreath* b : breaths) {
                engine.SetBreath(b, true);
                engine.refreshParameters();
            }
        overlap.done.store(true);
    });

    overlap.readerRunning.store(true);
    for (int i = 0; !overlap.done.load(); ++i) {
        engine.SetPaused(i % 7 == 0);
        if (i % 13 == 0)
            engine.Reset();
        if (i % 5 == 0) {
            engine.UpPaCO2();
            engine.DownPaCO2();
            engine.UpScale();
            engine.DownScale();
            engine.SetPictureWidth(700 + i % 50);
            engine.SetAutoScale(i % 2 == 0);
            engine.UpBreath();
            engine.DownBreath();
        }
        (void)engine.GetVdVtBohrEnghoff();
        (void)engine.GetVCO2Min();
        (void)engine.GetVTeAvg();
        if (!engine.TakePending())
            continue;
        const CapnographyAnalysis::Frame f = engine.Shown();
        ASSERT_EQ(f.breathVolume.size(), f.breathCo2.size());
        // A frame shows "-" for EtCO2 exactly when it is not valid, so a text taken from one state
        // with validity from another fails here.
        ASSERT_EQ(f.texts[CapnographyAnalysis::kEtCO2Text] == "-", !f.valid);
        // A valid frame's averaged curve holds at least vteAvg points.
        ASSERT_TRUE(!f.valid || int(f.averaged.size()) >= f.results.vteAvg);
        ++overlap.seen;
    }
    processing.join();
    EXPECT_GT(overlap.seen.load(), 0);
    // The loop may leave the engine paused, so it is unpaused before the single-threaded check.
    engine.SetPaused(false);
    engine.SetBreath(breaths.at(6), true);
    // The expected EtCO2 is the lung's alveolar 40 plus its co2Slope times 0.35, within 0.5.
    EXPECT_NEAR(engine.GetEtCO2(), 40 + p.co2Slope * 0.35, 0.5);
}

} // namespace
