#include "model/ProcessData.h"

#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "platform/AvxState.h"
#include "tests/fixtures/AvxUpperState.h"
#include "tools/sim/SyntheticLung.h"
#include "tests/model/AnalysisFakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using Mode = SyntheticLungParams::Mode;

constexpr int kPhaseSlot = 26;

// The lung's frames fed the way the per-frame step does: the phase message first, breaths created
// at each breath start, then the sample. The lung's sample k is absolute index k + 1.
class LungRun
{
public:
    explicit LungRun(const SyntheticLungParams& params, bool review = false)
        : lung(params), pd(&an.ptp, &an.campbell, &an.stress, &an.capno, &an.occlusion, study.GetLiveSignals(), review)
    {
        pd.SetFlowScale(lung.FlowScale());
        pd.SetPressureScale(lung.PressureScale());
        pd.Reset();
    }

    void Run(double seconds)
    {
        for (const LungSample& s : lung.Generate(seconds)) {
            if (s.messageId == kPhaseSlot) {
                if (s.messageValue == 1 && inExpiration) {
                    StartBreath();
                    inExpiration = false;
                } else if (s.messageValue != 1 && !inExpiration) {
                    inExpiration = true;
                    pd.OnExpirationStart();
                }
            }
            pd.AddSample(s.messageId, s.messageValue, s.flow, s.volume, s.volume, s.paw, s.pes, s.paw - s.pes,
                         s.pga, s.pga - s.pes, s.co2, true);
        }
    }

    // The truth breath whose start is nearest to an absolute index.
    const LungBreathTruth* Truth(uint32_t index) const
    {
        const LungBreathTruth* best = nullptr;
        for (const LungBreathTruth& t : lung.Breaths())
            if (!best || std::abs(int64_t{t.start} + 1 - index) < std::abs(int64_t{best->start} + 1 - index))
                best = &t;
        return best;
    }

    SyntheticLung lung;
    StudyData study;
    Analyses an;
    ProcessData pd;
    std::vector<TBreath*> breaths;
    // Per breath start: the dynamic values the pass left.
    struct Values
    {
        uint32_t start;
        double peepi, swing, cl;
    };
    std::vector<Values> values;

private:
    void StartBreath()
    {
        const size_t before = an.ptp.loads.size();
        pd.OnBreathStart();
        if (an.ptp.loads.size() > before)
            values.push_back({an.ptp.loads.back().a, pd.GetPEEPiDyn(), pd.GetPesSwing(), pd.GetCLdyn()});
        const uint32_t start = pd.GetBreathStart();
        TBreath* previous = study.GetLastBreath();
        auto* b = new TBreath(&study, start, 0, static_cast<int>(breaths.size()), nullptr, previous);
        if (previous)
            previous->SetEnd(start);
        study.AppendBreath(b);
        breaths.push_back(b);
    }

    bool inExpiration = false;
};

TEST(ProcessDataLung, VolumeControlBreathPass)
{
    SyntheticLungParams p; // R 10, C 50, Ccw 200, VT 500, 15/min, 0.3 s pause
    LungRun run(p);
    run.Run(40);
    const double cl = run.lung.LungCompliance();
    ASSERT_GE(run.values.size(), 5u);
    // The first pass covers the stretch before the first breath; the later ones whole breaths.
    for (size_t i = 1; i < run.an.ptp.loads.size(); ++i) {
        SCOPED_TRACE(i);
        const FakePtp::Load& load = run.an.ptp.loads[i];
        const LungBreathTruth& t = *run.Truth(load.a);
        // The start is the last sample before inspiratory flow, the end of inspiration the first
        // sample without it: the pause start.
        EXPECT_EQ(load.a, t.start);
        EXPECT_EQ(load.s, t.pauseStart + 1);
        EXPECT_EQ(load.e, load.a); // passive: no Pes knee
        EXPECT_NEAR(load.cl, cl, 0.02 * cl);
        const FakeCampbell::Load& c = run.an.campbell.loads[i];
        EXPECT_EQ(load.n - c.startBack, load.a);
        EXPECT_EQ(load.n - c.endInspBack, load.s);
        EXPECT_EQ(load.n - c.endBack, t.end);
        EXPECT_EQ(c.peepi, 0);
    }
    EXPECT_EQ(run.an.log.Count("Stress.OnBreath"), static_cast<int>(run.an.ptp.loads.size()));
}

// Efforts start while the lung still empties: Pes falls before any inspiratory flow.
TEST(ProcessDataLung, SpontaneousEffortKneeAndIntrinsicPeep)
{
    SyntheticLungParams p;
    p.mode = Mode::Spontaneous;
    p.muscleAmplitude = 10.0;
    p.rate = 20.0;
    p.expiratoryValveResistance = 60.0;
    LungRun run(p);
    run.Run(40);
    const double scale = run.lung.PressureScale();
    ASSERT_GE(run.values.size(), 5u);
    for (size_t i = 1; i < run.values.size(); ++i) {
        SCOPED_TRACE(i);
        const LungBreathTruth& t = *run.Truth(run.values[i].start);
        ASSERT_GT(t.peepiDyn, 1.0);
        EXPECT_NEAR(run.an.ptp.loads[i].e, t.effortStart + 1, 3.0);
        // The start is where flow passes 2 l/min, a little after the truth's first inspiratory sample.
        EXPECT_NEAR(run.values[i].peepi / scale, t.peepiDyn, 0.3);
        EXPECT_NEAR(run.values[i].swing / scale, t.pesSwing, 0.2);
        EXPECT_EQ(run.an.campbell.loads[i].peepi, run.values[i].peepi);
    }
}

TEST(ProcessDataLung, RecomputeBreathDrivesEveryAnalysis)
{
    SyntheticLungParams p;
    LungRun run(p);
    run.Run(40);
    ASSERT_GE(run.breaths.size(), 6u);
    TBreath* b = run.breaths[4];
    const uint32_t next = b->GetNext()->GetStart();
    run.an.stress.minutes = 0.2; // 3072 samples: this breath and the one before (1024 apart)
    run.an.log.calls.clear();
    run.an.stress.copied.clear();
    run.pd.RecomputeBreath(b);
    EXPECT_EQ(run.an.log.calls,
              (std::vector<std::string>{"Capno.SetBreath(1)", "Ptp.LoadBreath", "Campbell.LoadBreath",
                                        "Stress.OnBreath", "Stress.Restart(0)", "Stress.CopyBreath",
                                        "Stress.CopyBreath", "Stress.Compute", "Stress.ShowResults(0)",
                                        "Stress.Restart(0)", "Capno.OnBreath(1)"}));
    EXPECT_EQ(run.an.capno.breath, b);
    EXPECT_EQ(run.an.ptp.loads.back().a, b->GetStart());
    EXPECT_EQ(run.an.campbell.loads.back().endBack, run.pd.GetSampleCount() - next);
    ASSERT_EQ(run.an.stress.copied.size(), 2u);
    EXPECT_EQ(run.an.stress.copied[0].a, b->GetStart());
    EXPECT_EQ(run.an.stress.copied[1].a, b->GetPrevious()->GetStart());
    // The copy ends at the first sample from start + 64 on without inspiratory flow: the pause.
    const LungBreathTruth& t = *run.Truth(b->GetStart());
    EXPECT_EQ(run.an.stress.copied[0].s, t.pauseStart + 1);
}

TEST(ProcessDataLung, ReviewExportRecomputesWithoutShowingOrAveraging)
{
    SyntheticLungParams p;
    LungRun run(p, true);
    run.Run(30);
    ASSERT_GE(run.breaths.size(), 4u);
    EXPECT_EQ(run.an.log.Count("Stress.OnBreath"), 0);
    run.an.log.calls.clear();
    run.pd.RecomputeBreath(run.breaths[2], false); // three minutes back: breaths 2, 1 and 0
    EXPECT_EQ(run.an.log.calls,
              (std::vector<std::string>{"Capno.SetBreath(0)", "Ptp.LoadBreath", "Campbell.LoadBreath",
                                        "Stress.Restart(0)", "Stress.CopyBreath", "Stress.CopyBreath",
                                        "Stress.CopyBreath", "Stress.Compute", "Stress.Restart(0)"}));
    run.an.log.calls.clear();
    run.pd.RecomputeBreath(run.breaths[2], true);
    EXPECT_EQ(run.an.log.Count("Stress.ShowResults(0)"), 1);
    EXPECT_EQ(run.an.log.Count("Capno.OnBreath(1)"), 0);
    run.pd.RecomputeBreath(nullptr);
}

// The review program's breath selection recomputes on the GUI thread, which has just painted and
// so has the AVX upper halves in use: the analyses run with them clear.
TEST(ProcessDataLung, RecomputeBreathRunsTheAnalysesWithTheAvxUpperStateClear)
{
    if (!CanReadAvxStateInUse())
        GTEST_SKIP() << "the processor has no AVX or cannot tell which state is in use";
    SyntheticLungParams p;
    LungRun run(p, true);
    run.Run(30);
    ASSERT_GE(run.breaths.size(), 4u);
    DirtyAvxUpperState();
    ASSERT_TRUE(AvxUpperStateInUse());
    run.pd.RecomputeBreath(run.breaths[2], true);
    EXPECT_EQ(run.an.capno.breath, run.breaths[2]);
    EXPECT_FALSE(run.an.capno.avxUpperInUse);
}

} // namespace
