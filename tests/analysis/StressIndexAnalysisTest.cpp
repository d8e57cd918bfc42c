#include "analysis/StressIndexAnalysis.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/LeastSquaresModels.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "model/TDoubleDataBuffer.h"
#include "platform/FormatValue.h"
#include "platform/lmfit.h"
#include "tests/fixtures/BreathChannels.h"
#include "tools/sim/SyntheticLung.h"

namespace {

using SI = StressIndexAnalysis;

// Made-up breaths: a flat expiratory stretch, then an inspiration of `length` samples whose flow and
// pressures come from the given shapes (k = 0 .. length - 1), then the next expiration.
struct Breaths
{
    struct Span
    {
        uint32_t a, s;
    };
    Span Add(int length, const std::function<int(int)>& flowAt, const std::function<int(int)>& pawAt)
    {
        for (int k = 0; k < 300; ++k)
            Sample(-100, 40);
        const uint32_t a = flow.GetCount();
        for (int k = 0; k < length; ++k)
            Sample(flowAt(k), pawAt(k));
        const uint32_t s = flow.GetCount();
        for (int k = 0; k < 300; ++k)
            Sample(-100, 40);
        return {a, s};
    }
    void Sample(int f, int p)
    {
        flow.Add(f);
        paw.Add(p);
        ptransp.Add(p / 2);
    }
    TDataBuffer flow, paw, ptransp;
};

constexpr int kLength = 256; // one second of inspiration
constexpr int kP = SI::kInitialPressureScale;

// Paw rising 20 cmH2O over the inspiration as the power `exponent` of the time.
std::function<int(int)> PowerRise(double exponent)
{
    return [exponent](int k) { return int(80 + 20.0 * kP * std::pow(double(k + 1) / kLength, exponent)); };
}
int SquareFlow(int) { return 800; }

class StressIndexTest : public ::testing::Test
{
protected:
    StressIndexTest() { SetDecimalSeparator('.'); }

    void CopyBreaths(SI& si, int count, const std::function<int(int)>& flowAt, const std::function<int(int)>& pawAt,
                     int length = kLength)
    {
        for (int i = 0; i < count; ++i) {
            const Breaths::Span b = breaths.Add(length, flowAt, pawAt);
            si.CopyBreath(b.a, b.s, &breaths.flow, &breaths.paw, &breaths.ptransp);
        }
    }
    // Compute and publish as the breath dispatch's recomputation does.
    static SI::Frame ComputeAndShow(SI& si)
    {
        si.Compute();
        si.ShowResults(0);
        si.Restart(0);
        return si.Shown();
    }

    Breaths breaths;
};

TEST_F(StressIndexTest, SquareFlowGivesThePlateauOfTheWholeInspirationAndTheExponentOfThePressureRise)
{
    struct Case
    {
        double exponent;
        double lowest, highest;
    };
    const Case cases[] = {
        {1.0, 0.97, 1.03}, // linear: a stress index of 1
        {0.5, 0.3, 0.9},   // concave
        {2.0, 1.2, 2.5},   // convex
    };
    for (const Case& c : cases) {
        SI si(false);
        CopyBreaths(si, 3, SquareFlow, PowerRise(c.exponent));
        const SI::Frame f = ComputeAndShow(si);
        // The inspiration's positions 128 .. 128 + 255, less 30 ms (7.68 samples, truncated) at each
        // end; the running median may take one sample off the falling edge.
        EXPECT_EQ(f.plateauStart, 135) << c.exponent;
        EXPECT_NEAR(f.plateauEnd, 128 + kLength - 1 - 8, 1) << c.exponent;
        EXPECT_EQ(f.inspirationEnd, 128 + kLength);
        EXPECT_EQ(f.windowLength, kLength + 256);
        ASSERT_EQ(f.flow.size(), size_t(f.windowLength));
        EXPECT_NEAR(f.flow[200], 800, 1e-9) << "averaged, not summed";
        const SI::PowerLawFit fit = si.PawFit();
        EXPECT_GT(fit.b, c.lowest) << c.exponent;
        EXPECT_LT(fit.b, c.highest) << c.exponent;
        EXPECT_GT(fit.r2, 0.95);
        EXPECT_EQ(f.statusText, "");
        EXPECT_EQ(f.stressIndexText, FormatValue(float(fit.b), 3));
        EXPECT_DOUBLE_EQ(si.TakeStressIndex(), fit.b);
        EXPECT_EQ(si.TakeStressIndex(), 0.0) << "taken once";
    }
}

TEST_F(StressIndexTest, VolumeControlOfTheSyntheticLungHasAStressIndexOfOne)
{
    SyntheticLungParams p;
    p.mode = SyntheticLungParams::Mode::VolumeControl;
    SyntheticLung lung(p);
    BreathChannels ch;
    for (const LungSample& s : lung.Generate(30))
        ch.Add(s.flow, s.pes, s.volume, s.paw);
    SI si(false);
    si.SetPressureScale(int(lung.PressureScale()));
    si.SetFlowScale(int(lung.FlowScale()));
    int copied = 0;
    for (const LungBreathTruth& b : lung.Breaths()) {
        if (b.start < 200 || b.endOfInspiration + 200 > ch.Count())
            continue;
        si.CopyBreath(b.start, ch.EndOfInspiration(b.start), &ch.flow, &ch.paw, nullptr);
        ++copied;
    }
    ASSERT_GT(copied, 3);
    const SI::Frame f = ComputeAndShow(si);
    EXPECT_EQ(f.statusText, "");
    EXPECT_NEAR(si.PawFit().b, 1.0, 0.05);
    EXPECT_GT(si.PawFit().r2, 0.95);
}

TEST_F(StressIndexTest, WithoutALongEnoughFlowPlateauNothingIsFitted)
{
    struct Case
    {
        const char* name;
        std::function<int(int)> flowAt;
        int toleranceSteps; // down from 3%
    };
    const Case cases[] = {
        // Falls 10% over the inspiration: 6% go by well within two thirds of it.
        {"decelerating ramp", [](int k) { return 800 - 80 * k / kLength; }, 0},
        {"square flow at 0% tolerance", SquareFlow, 3},
    };
    for (const Case& c : cases) {
        SI si(false);
        for (int i = 0; i < c.toleranceSteps; ++i)
            si.DownTolerance();
        CopyBreaths(si, 2, c.flowAt, PowerRise(1.0));
        const SI::Frame f = ComputeAndShow(si);
        EXPECT_EQ(f.statusText, "Flow plateaw not long enough") << c.name;
        EXPECT_EQ(f.stressIndexText, "-") << c.name;
        // Still handed over once, as not computed.
        EXPECT_TRUE(std::isnan(si.TakeStressIndex())) << c.name;
        EXPECT_EQ(si.TakeStressIndex(), 0.0) << c.name;
    }
}

TEST_F(StressIndexTest, APoorFitIsPublishedWithItsStatus)
{
    SI si(true);
    // Paw jumping up and down along the plateau: no power law follows it.
    CopyBreaths(si, 1, SquareFlow, [](int k) { return (k / 16) % 2 ? 200 : 80; });
    const SI::Frame f = ComputeAndShow(si);
    // The Ptransp message replaces the Paw one.
    EXPECT_EQ(f.statusText, "Ptransp. poor regresion");
    EXPECT_LT(si.PawFit().r2, 0.95);
    EXPECT_EQ(f.stressIndexText, FormatValue(float(si.PawFit().b), 3));
    EXPECT_EQ(f.stressIndexTranspText, FormatValue(float(si.PtranspFit().b), 3));
    ASSERT_EQ(f.ptransp.size(), size_t(f.windowLength));
    EXPECT_FALSE(std::isnan(si.TakeStressIndexTransp()));
}

TEST_F(StressIndexTest, InspirationsThatCannotBeAlignedAreLeftOut)
{
    SI si(false);
    CopyBreaths(si, 2, SquareFlow, PowerRise(1.0));
    // Longer than 5 s, and one whose leading margin lies before the first sample.
    const Breaths::Span tooLong = breaths.Add(1281, [](int) { return 100; }, PowerRise(1.0));
    si.CopyBreath(tooLong.a, tooLong.s, &breaths.flow, &breaths.paw, nullptr);
    si.CopyBreath(10, 200, &breaths.flow, &breaths.paw, nullptr);
    // The last breath offered sets the search range; a good one does here.
    const Breaths::Span good = breaths.Add(kLength, SquareFlow, PowerRise(1.0));
    si.CopyBreath(good.a, good.s, &breaths.flow, &breaths.paw, nullptr);
    const SI::Frame f = ComputeAndShow(si);
    EXPECT_NEAR(f.flow[200], 800, 1e-9) << "the left-out breaths count for nothing";
    EXPECT_NEAR(si.PawFit().b, 1.0, 0.03);
}

// The recompute of a breath offers it and the breaths before it newest first, so the study's first
// breath comes last. Starting too early to have its margin, it is left out, and that must not
// take the plateau search of the breaths summed before it along.
TEST_F(StressIndexTest, RecomputeWhoseOldestBreathStartsTooEarlyStillFindsThePlateau)
{
    StudyData study;
    SI si(false);
    ProcessData pd(nullptr, nullptr, &si, nullptr, nullptr, study.GetLiveSignals());
    pd.SetFlowScale(SI::kInitialFlowScale);
    pd.SetPressureScale(kP);
    pd.Reset();
    const auto feed = [&](int samples, const std::function<int(int)>& flowAt,
                          const std::function<int(int)>& pawAt) {
        for (int k = 0; k < samples; ++k) {
            const int paw = pawAt(k);
            pd.AddSample(0, 0, flowAt(k), 0, 0, paw, 0, paw, 0, 0, 0, false);
        }
    };
    const auto expiration = [](int) { return -100; };
    const auto baseline = [](int) { return 40; };
    std::vector<TBreath*> breaths;
    feed(60, expiration, baseline);
    for (int i = 0; i < 4; ++i) {
        const uint32_t start = pd.GetSampleCount() + 1;
        TBreath* previous = study.GetLastBreath();
        auto* b = new TBreath(&study, start, 0, i, nullptr, previous);
        if (previous)
            previous->SetEnd(start);
        study.AppendBreath(b);
        breaths.push_back(b);
        feed(kLength, SquareFlow, PowerRise(1.0));
        feed(512, expiration, baseline);
    }
    ASSERT_LT(breaths[0]->GetStart(), uint32_t(SI::kMarginSamples));

    pd.RecomputeBreath(breaths[2]); // offers breaths 2, 1 and then 0
    const SI::Frame f = si.Shown();
    EXPECT_EQ(f.statusText, "");
    EXPECT_NEAR(si.PawFit().b, 1.0, 0.03);
    EXPECT_EQ(f.stressIndexText, FormatValue(float(si.PawFit().b), 3));
    EXPECT_EQ(f.inspirationEnd, 128 + kLength);
    ASSERT_EQ(f.windowLength, kLength + 256) << "the curves of the summed breaths are drawn";
    ASSERT_EQ(f.flow.size(), size_t(f.windowLength));
    EXPECT_NEAR(f.flow[200], 800, 1e-9) << "averaged over the two breaths summed";

    // With nothing but the early breath there is nothing to search.
    pd.RecomputeBreath(breaths[0]);
    EXPECT_EQ(si.Shown().statusText, "Flow plateaw not long enough");
    EXPECT_EQ(si.Shown().windowLength, 0);
    EXPECT_TRUE(std::isnan(si.TakeStressIndex()));
}

// An inspiration of a few samples still has a plateau of more than a third of it, but the 30 ms
// trimmed from each end leave fewer points than the fit has parameters.
TEST_F(StressIndexTest, PlateauTooShortToFitIsNotComputedAndSaysSo)
{
    const std::pair<bool, const char*> cases[] = {
        {false, "Paw poor regresion"},
        {true, "Ptransp. poor regresion"},
    };
    for (const auto& [transpulmonary, status] : cases) {
        SI si(transpulmonary);
        CopyBreaths(si, 2, SquareFlow, PowerRise(1.0), 12);
        const SI::Frame f = ComputeAndShow(si);
        EXPECT_EQ(f.statusText, status);
        EXPECT_EQ(f.stressIndexText, "-");
        EXPECT_TRUE(std::isnan(si.PawFit().b));
        EXPECT_TRUE(std::isnan(si.TakeStressIndex()));
    }
}

TEST_F(StressIndexTest, FewerPlateauPointsThanParametersIsNotComputed)
{
    TDataBuffer channel;
    for (int i = 0; i < 300; ++i)
        channel.Add(80 + i);
    TDoubleDataBuffer y;
    y.Accumulate(channel, 0, 300);
    for (int end : {10, 11, 12}) {
        const SI::PowerLawFit fit = SI::FitPowerLaw(y, 10, end, kP);
        EXPECT_TRUE(std::isnan(fit.b) && std::isnan(fit.r2)) << end - 10 << " points";
    }
    EXPECT_NEAR(SI::FitPowerLaw(y, 10, 250, kP).b, 1.0, 1e-4);
    EXPECT_TRUE(std::isnan(SI::FitPowerLaw(y, 10, 250, 0).b)) << "no pressure scale";
}

TEST_F(StressIndexTest, OnBreathComputesOncePerIntervalAndCountsDown)
{
    SI si(false);
    const Breaths::Span b = breaths.Add(kLength, SquareFlow, PowerRise(1.0));
    const uint32_t interval = 3 * SI::kSamplesPerMinute;
    si.OnBreath(b.a, b.s, &breaths.flow, &breaths.paw, 256 * 60, nullptr);
    EXPECT_EQ(si.Shown().countdownText, "Next: 120s");
    EXPECT_EQ(si.TakeStressIndex(), 0.0) << "not due yet";
    si.OnBreath(b.a, b.s, &breaths.flow, &breaths.paw, interval + 5, nullptr);
    EXPECT_NEAR(si.TakeStressIndex(), 1.0, 0.03);
    EXPECT_EQ(si.Shown().countdownText, "Next: 180s") << "counted from the restart";
    si.OnBreath(b.a, b.s, &breaths.flow, &breaths.paw, interval + 6, nullptr);
    EXPECT_EQ(si.TakeStressIndex(), 0.0);

    // An interval of 0:00 computes at every breath.
    for (int i = 0; i < 12; ++i)
        si.DownTime();
    EXPECT_EQ(si.IntervalText(), "0:00");
    for (uint32_t n : {interval + 7, interval + 8}) {
        si.OnBreath(b.a, b.s, &breaths.flow, &breaths.paw, n, nullptr);
        EXPECT_NEAR(si.TakeStressIndex(), 1.0, 0.03);
    }
}

TEST_F(StressIndexTest, IntervalAndToleranceControls)
{
    SI si(false);
    EXPECT_EQ(si.IntervalText(), "3:00");
    EXPECT_EQ(si.ToleranceText(), "3%");
    si.UpTime();
    EXPECT_EQ(si.IntervalText(), "3:15");
    EXPECT_DOUBLE_EQ(si.GetIntervalMinutes(), 3.25);
    for (int i = 0; i < 20; ++i)
        si.DownTime();
    EXPECT_EQ(si.IntervalText(), "0:00") << "stops at 0";
    si.UpTime();
    si.UpTime();
    EXPECT_EQ(si.IntervalText(), "0:30");
    for (int i = 0; i < 5; ++i)
        si.DownTolerance();
    EXPECT_EQ(si.ToleranceText(), "0%") << "stops at 0";
    si.UpTolerance();
    EXPECT_EQ(si.ToleranceText(), "1%");
}

TEST_F(StressIndexTest, PausedDisplayKeepsItsFrameWhileBreathsAreComputed)
{
    SI si(false);
    const Breaths::Span b = breaths.Add(kLength, SquareFlow, PowerRise(1.0));
    for (int i = 0; i < 12; ++i)
        si.DownTime();
    si.TakePending();
    const SI::Frame before = si.Shown();
    si.SetPaused(true);
    si.OnBreath(b.a, b.s, &breaths.flow, &breaths.paw, 100000, nullptr);
    si.ShowResults(0);
    EXPECT_NEAR(si.TakeStressIndex(), 1.0, 0.03) << "still computed";
    EXPECT_FALSE(si.TakePending());
    EXPECT_EQ(si.Shown().windowLength, before.windowLength);
    EXPECT_EQ(si.Shown().stressIndexText, before.stressIndexText);
    EXPECT_EQ(si.Shown().countdownText, before.countdownText);
    si.SetPaused(false);
    si.OnBreath(b.a, b.s, &breaths.flow, &breaths.paw, 100001, nullptr);
    EXPECT_TRUE(si.TakePending());
    EXPECT_EQ(si.Shown().windowLength, kLength + 256);
}

TEST_F(StressIndexTest, ResetStartsTheCollectionAgainAtSampleZero)
{
    SI si(false);
    const Breaths::Span b = breaths.Add(kLength, SquareFlow, PowerRise(1.0));
    const uint32_t late = 10 * SI::kSamplesPerMinute;
    si.OnBreath(b.a, b.s, &breaths.flow, &breaths.paw, late, nullptr);
    ASSERT_EQ(si.Shown().windowLength, kLength + 256);
    si.Reset();
    EXPECT_EQ(si.TakeStressIndex(), 0.0) << "nothing waits to be taken";
    const SI::Frame f = si.Shown();
    EXPECT_EQ(f.windowLength, 0);
    EXPECT_EQ(f.stressIndexText, "-");
    EXPECT_EQ(f.countdownText, "Next: 180s");
    // The new study's first minute is not mistaken for an interval that has long passed.
    si.OnBreath(b.a, b.s, &breaths.flow, &breaths.paw, SI::kSamplesPerMinute, nullptr);
    EXPECT_EQ(si.TakeStressIndex(), 0.0);
    EXPECT_EQ(si.Shown().countdownText, "Next: 120s");
}

} // namespace

// The fit keeps ln t and t^b between the minimiser's evaluations; its result is, to the last bit,
// that of lmfit's default evaluation of PowerLawModel at every point, on curves that take the
// minimiser through many steps.
TEST_F(StressIndexTest, PowerLawFitIsBitForBitThatOfTheDefaultEvaluation)
{
    struct Curve
    {
        double exponent, noise;
    };
    for (const Curve c : {Curve{1.0, 0.0}, Curve{0.6, 3.0}, Curve{1.7, 8.0}, Curve{0.2, 40.0}}) {
        SCOPED_TRACE(c.exponent);
        TDataBuffer channel;
        uint32_t seed = 7;
        for (int i = 0; i < 600; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double jitter = c.noise * (double(seed >> 8) / double(1u << 24) - 0.5);
            channel.Add(int(80 + 30.0 * kP * std::pow((i + 1) / 600.0, c.exponent) + jitter));
        }
        TDoubleDataBuffer y;
        y.Accumulate(channel, 0, 600);
        y.MedianFilter();
        const int start = 40, end = 580; // 512 points, the most a fit takes
        const SI::PowerLawFit fit = SI::FitPowerLaw(y, start, end, kP);

        std::vector<double> t, v;
        for (int j = 0; start + j < end && j < 512; ++j) {
            t.push_back(double(j + 1) / SI::kSamplesPerSecond);
            v.push_back(y.GetAt(uint32_t(start + j)) / kP);
        }
        double par[3] = {1.0, 0.5, 1.0};
        lm_data_type data{t.data(), v.data(), PowerLawModel};
        lm_control_type control;
        lm_initialize_control(&control);
        lm_minimize(int(t.size()), 3, par, lm_evaluate_default, lm_print_default, &data, &control);
        EXPECT_GT(control.nfev, 20);
        EXPECT_EQ(std::bit_cast<uint64_t>(fit.a), std::bit_cast<uint64_t>(par[0]));
        EXPECT_EQ(std::bit_cast<uint64_t>(fit.b), std::bit_cast<uint64_t>(par[1]));
        EXPECT_EQ(std::bit_cast<uint64_t>(fit.c), std::bit_cast<uint64_t>(par[2]));
    }
}
