#include "model/ProcessData.h"

#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TOcclusion.h"
#include "tests/model/AnalysisFakes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kF = 16; // flow counts per l/min
constexpr int kP = 16; // pressure counts per cmH2O

struct Sample
{
    int flow = 0;
    int paw = 0;
    int pes = 0;
    int rawVolume = 0;
};

class ProcessDataTest : public ::testing::Test
{
protected:
    explicit ProcessDataTest(bool review = false)
        : pd(&an.ptp, &an.campbell, &an.stress, &an.capno, &an.occlusion, study.GetLiveSignals(), review)
    {
        pd.SetFlowScale(kF);
        pd.SetPressureScale(kP);
        pd.Reset();
    }

    void Feed(int n, const Sample& s)
    {
        for (int i = 0; i < n; ++i)
            pd.AddSample(0, 0, s.flow, s.rawVolume, s.rawVolume, s.paw, s.pes, s.paw - s.pes, 0, 0, 0, true);
    }
    void Feed(int n, int flow) { Feed(n, Sample{flow}); }

    int OcclusionCount() const
    {
        int n = 0;
        for (TOcclusion* o = study.GetFirstOcclusion(); o; o = o->GetNext())
            ++n;
        return n;
    }

    StudyData study;
    Analyses an;
    ProcessData pd;
};

TEST_F(ProcessDataTest, ScalesAndBuffersReachTheStudyAndCapnography)
{
    EXPECT_EQ(study.GetFlowGain(), kF);
    EXPECT_EQ(study.GetPressureGain(), kP);
    EXPECT_EQ(an.capno.co2, study.GetLiveSignals()->GetCO2Buffer());
    EXPECT_EQ(an.capno.volume, study.GetLiveSignals()->GetVolumeBuffer());
    Feed(3, Sample{5, 6, 7, 8});
    EXPECT_EQ(pd.GetSampleCount(), 3u);
    EXPECT_EQ(study.GetLiveSignals()->GetPtranspBuffer()->GetLast(), -1);
}

TEST_F(ProcessDataTest, GettersForwardTheAnalysesResults)
{
    EXPECT_EQ(pd.GetPtpPeepi(), 1);
    EXPECT_EQ(pd.GetPtpVentilator(), 6);
    EXPECT_EQ(pd.GetWobInsp(), 11);
    EXPECT_EQ(pd.GetWobElastNeg(), 16);
    EXPECT_EQ(pd.TakeStressIndex(), 0.5);
    EXPECT_EQ(pd.TakeStressIndexTransp(), 0.25);
    EXPECT_EQ(pd.GetEtCO2(), 21);
    EXPECT_EQ(pd.GetVCO2insp(), 23);
    ProcessData bare(nullptr, nullptr, nullptr, nullptr, nullptr, study.GetLiveSignals());
    EXPECT_TRUE(std::isnan(bare.GetPtpRes()));
    EXPECT_TRUE(std::isnan(bare.GetWobEsp()));
    EXPECT_EQ(bare.TakeStressIndex(), 0.0);
}

// Threshold 2 x F = 32 counts: above it to start, below it to stop, ten samples of debounce each way.
TEST_F(ProcessDataTest, NoFlowDetectorDebounces)
{
    struct Step
    {
        int samples, flow, state;
        bool noFlow;
        int count; // -1: not checked
    };
    const Step steps[] = {
        {30, 0, 0, true, 30},
        {10, 40, 1, true, 40},  // first sample starts, nine more leave one to go
        {1, 32, 0, true, 41},   // at the threshold: back to no flow
        {11, 40, 2, true, 42},  // eleven above: flow, the debounce samples no longer count
        {1, 40, 2, false, -1},
        {10, 0, 3, false, -1},
        {1, 32, 2, false, -1},  // not below: flow again
        {11, 0, 0, false, 0},   // eleven below: no flow, count restarts
        {1, 0, 0, true, 1},
    };
    for (const Step& s : steps) {
        Feed(s.samples, s.flow);
        EXPECT_EQ(pd.GetNoFlowState(), s.state) << s.samples << " x " << s.flow;
        EXPECT_EQ(pd.IsNoFlow(), s.noFlow) << s.samples << " x " << s.flow;
        if (s.count >= 0) {
            EXPECT_EQ(pd.GetNoFlowCount(), s.count) << s.samples << " x " << s.flow;
        }
    }
}

// After 20 samples without flow, an inspiration whose Ptransp holds still: one reference sample,
// then the flat run; PLei is taken at the next phase change.
TEST_F(ProcessDataTest, PlateauNeedsFiftyTwoFlatSamples)
{
    struct Case
    {
        int ptransp, run, plei;
    };
    for (const Case& c : {Case{80, 52, 80}, Case{80, 51, 0}, Case{2000, 52, 100 * kP}, Case{-2000, 52, -100 * kP}}) {
        SCOPED_TRACE(c.ptransp);
        SCOPED_TRACE(c.run);
        pd.Reset();
        Feed(20, Sample{0, c.ptransp});
        pd.OnBreathStart();
        Feed(1 + c.run, Sample{0, c.ptransp});
        pd.OnExpirationStart();
        Feed(1, Sample{0, c.ptransp});
        EXPECT_EQ(pd.GetPLei(), c.plei);
    }
}

TEST_F(ProcessDataTest, PleiChangesOnlyAfterAnInspiration)
{
    Feed(20, Sample{0, 80});
    pd.OnBreathStart();
    Feed(60, Sample{0, 80});
    pd.OnExpirationStart();
    Feed(1, Sample{0, 80});
    ASSERT_EQ(pd.GetPLei(), 80);
    pd.OnExpirationStart();
    Feed(5, Sample{0, 50});
    EXPECT_EQ(pd.GetPLei(), 80);
    // An inspiration with flow: no plateau, PLei 0 at the phase change.
    pd.OnBreathStart();
    Feed(60, Sample{200, 200});
    pd.OnExpirationStart();
    Feed(1, Sample{200, 200});
    EXPECT_EQ(pd.GetPLei(), 0);
}

// Thresholds: flow 12 x F = 192 counts, Paw range 5 x P = 80 counts.
TEST_F(ProcessDataTest, OneOcclusionPerManoeuvre)
{
    for (bool autoChecked : {true, false}) {
        SCOPED_TRACE(autoChecked);
        an.occlusion.autoChecked = autoChecked;
        an.log.calls.clear();
        const uint32_t base = pd.GetSampleCount();
        Feed(52, Sample{100, 0});  // quiet: the reference is taken at the 52nd sample
        Feed(1, Sample{50, 0});    // less flow: the reference moves here
        Feed(27, Sample{50, 81});  // the range passes 5 x P, then holds for 26 samples
        Feed(9, Sample{50, 81});
        Feed(1, Sample{50, 120});  // largest deviation
        Feed(5, Sample{50, 81});
        EXPECT_EQ(pd.GetOcclusionState(), 4);
        Feed(1, Sample{300, 81});  // flow resumes
        TOcclusion* o = study.GetLastOcclusion();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetStart(), base + 53);
        EXPECT_EQ(o->GetPeak(), base + 90);
        EXPECT_EQ(o->GetEnd(), base + 96);
        if (autoChecked) {
            EXPECT_EQ(an.log.calls, std::vector<std::string>{"Occlusion.Show"});
            EXPECT_EQ(an.occlusion.shown, o);
        } else {
            EXPECT_EQ(an.log.calls, std::vector<std::string>{"Occlusion.UpdateArrowGlyphs"});
        }
        // For 51 samples nothing new starts, whatever the flow does.
        Feed(50, Sample{0, 0});
        EXPECT_EQ(pd.GetOcclusionState(), 5);
        Feed(1, Sample{0, 0});
        EXPECT_EQ(pd.GetOcclusionState(), 0);
        Feed(1, Sample{300, 0});
    }
    EXPECT_EQ(OcclusionCount(), 2);
}

TEST_F(ProcessDataTest, ResetDropsAHalfDetectedOcclusion)
{
    Feed(52, Sample{0, 0});
    Feed(30, Sample{0, 100});
    ASSERT_EQ(pd.GetOcclusionState(), 4);
    study.ResetSignals(0);
    pd.Reset();
    EXPECT_EQ(pd.GetOcclusionState(), 0);
    EXPECT_EQ(pd.GetNoFlowState(), 0);
    Feed(1, Sample{300, 100});
    EXPECT_EQ(OcclusionCount(), 0);
}

// Walking back from the newest sample: over samples below 2 x F, ten more, then over inspiratory flow.
TEST_F(ProcessDataTest, BreathStartIsFoundBackInTheFlow)
{
    struct Case
    {
        int quiet, insp, after;
        uint32_t back;
    };
    for (const Case& c : {Case{100, 30, 0, 30}, Case{100, 30, 5, 35}, Case{100, 300, 0, 200}, Case{2, 2, 0, 10}}) {
        SCOPED_TRACE(c.insp);
        study.ResetSignals(0);
        pd.Reset();
        Feed(c.quiet, 0);
        Feed(c.insp, 50);
        Feed(c.after, 0);
        const uint32_t n = pd.GetSampleCount();
        EXPECT_EQ(pd.FindInspirationOnsetBack(), c.back);
        pd.OnBreathStart();
        EXPECT_EQ(pd.GetBreathStart(), c.back > n ? 0u : n - c.back);
    }
}

TEST_F(ProcessDataTest, BreathStartTooSoonResetsThePtpAndCampbellAnalyses)
{
    Feed(100, 0);
    Feed(10, 50);
    pd.OnBreathStart(); // start 100
    Feed(5, 50);
    an.log.calls.clear();
    pd.OnBreathStart(); // 115 < 100 + 32
    EXPECT_EQ(an.log.calls, (std::vector<std::string>{"Ptp.Reset", "Campbell.Reset"}));
}

// One breath, hand-made: start 100, inspiration to 160, expiration from 161, next start 300.
class BreathPassTest : public ProcessDataTest
{
protected:
    explicit BreathPassTest(bool review = false) : ProcessDataTest(review) {}

    void Breath()
    {
        Feed(100, Sample{0, 100, 0, 0});
        Feed(10, Sample{50, 100, 0, 0});
        pd.OnBreathStart();
        for (int i = 111; i <= 160; ++i)
            Feed(1, Sample{50, 100, 0, 6 * (i - 110)});
        Feed(40, Sample{-50, 108, 0, 300});   // 161..200: Ptransp up by 8 counts, half a cmH2O
        Feed(100, Sample{-50, 90, 0, 0});     // 201..300
        Feed(10, Sample{50, 90, 0, 0});       // 301..310
        an.log.calls.clear();
        an.ptp.loads.clear();
        an.campbell.loads.clear();
        pd.OnBreathStart();
    }
};

TEST_F(BreathPassTest, HandsTheBreathOver)
{
    Breath();
    EXPECT_EQ(pd.GetBreathStart(), 300u);
    EXPECT_EQ(an.log.calls,
              (std::vector<std::string>{"Ptp.LoadBreath", "Campbell.LoadBreath", "Stress.OnBreath"}));
    ASSERT_EQ(an.ptp.loads.size(), 1u);
    const FakePtp::Load& p = an.ptp.loads[0];
    // No Pes knee: the onset falls back to the breath start.
    EXPECT_EQ(p.e, 100u);
    EXPECT_EQ(p.a, 100u);
    EXPECT_EQ(p.s, 161u);
    EXPECT_EQ(p.n, 310u);
    EXPECT_EQ(p.flow, study.GetLiveSignals()->GetFlowBuffer());
    EXPECT_EQ(p.pes, study.GetLiveSignals()->GetPesBuffer());
    EXPECT_EQ(p.rawVolume, study.GetLiveSignals()->GetRawVolumeBuffer());
    EXPECT_EQ(p.paw, study.GetLiveSignals()->GetPawBuffer());
    // The change of 8 counts is half a cmH2O, not truncated to 0: 300 ml / 0.5 cmH2O.
    EXPECT_DOUBLE_EQ(p.cl, 600.0);
    EXPECT_DOUBLE_EQ(pd.GetCLdyn(), 600.0);

    ASSERT_EQ(an.campbell.loads.size(), 1u);
    const FakeCampbell::Load& c = an.campbell.loads[0];
    EXPECT_EQ(c.startBack, 210u);
    EXPECT_EQ(c.endBack, 10u);
    EXPECT_EQ(c.endInspBack, 149u);
    EXPECT_DOUBLE_EQ(c.cldyn, 600.0);
    EXPECT_EQ(c.peepi, 0);
    EXPECT_EQ(an.stress.a, 100u);
    EXPECT_EQ(an.stress.s, 161u);
    EXPECT_EQ(an.stress.n, 310u);

    EXPECT_EQ(pd.GetPEEPiDyn(), 0);
    EXPECT_EQ(pd.GetPesSwing(), 0);
    EXPECT_EQ(pd.GetEndOfInspiration(), 161u);
    // PLee: back over the inspiratory flow of the new breath, then 50 samples further.
    EXPECT_EQ(pd.GetPLee(), 90);
}

TEST_F(BreathPassTest, SuspendedAnalysisFindsTheStartOnly)
{
    pd.SetAnalysisSuspended(true);
    Breath();
    EXPECT_EQ(pd.GetBreathStart(), 300u);
    EXPECT_TRUE(an.log.calls.empty());
}

TEST_F(BreathPassTest, ResetClearsTheValues)
{
    Breath();
    pd.Reset();
    EXPECT_EQ(pd.GetSampleCount(), 0u);
    EXPECT_EQ(pd.GetBreathStart(), 0u);
    EXPECT_EQ(pd.GetPLee(), 0);
    EXPECT_EQ(pd.GetCLdyn(), 0.0);
    EXPECT_EQ(pd.GetEndOfInspiration(), 0u);
}

// A rejected pass leaves nothing of the breath before: its values read not computed.
TEST_F(BreathPassTest, SkippedPassLeavesTheValuesNotComputed)
{
    struct Case
    {
        const char* why;
        int flow, samples;
    };
    const Case cases[] = {
        {"start too soon", 50, 5},
        {"no end of inspiration", 50, 100},
        {"expiratory flow 32 samples in", -50, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        study.ResetSignals(0);
        pd.Reset();
        Breath();
        ASSERT_DOUBLE_EQ(pd.GetCLdyn(), 600.0);
        Feed(c.samples, c.flow);
        Feed(10, 50);
        an.log.calls.clear();
        pd.OnBreathStart();
        EXPECT_EQ(an.log.calls, (std::vector<std::string>{"Ptp.Reset", "Campbell.Reset"}));
        EXPECT_TRUE(std::isnan(pd.GetPesSwing()));
        EXPECT_TRUE(std::isnan(pd.GetPEEPiDyn()));
        EXPECT_TRUE(std::isnan(pd.GetCLdyn()));
        EXPECT_EQ(pd.GetEndOfInspiration(), 0u);
    }
}

class ReviewBreathPassTest : public BreathPassTest
{
protected:
    ReviewBreathPassTest() : BreathPassTest(true) {}
};

TEST_F(ReviewBreathPassTest, NoStressIndexHandOver)
{
    Breath();
    EXPECT_EQ(an.log.calls, (std::vector<std::string>{"Ptp.LoadBreath", "Campbell.LoadBreath"}));
}

} // namespace
