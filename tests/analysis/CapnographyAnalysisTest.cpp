#include "analysis/CapnographyAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "acquisition/FramePipeline.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "platform/FormatValue.h"
#include "tests/fixtures/LungStudy.h"
#include "tests/fixtures/NullFrameView.h"
#include "tools/sim/SyntheticLung.h"

namespace {

constexpr double kMmHg = 100.0;
constexpr double kKPa = 750.061561303;
constexpr double kKPaFactor = kKPa / 100.0;

// The lung of the known answer: 500 ml breaths, 150 ml of series dead space, 40 mmHg alveolar CO2
// from the end of the dead space on (a square capnogram).
SyntheticLungParams SquareCapnogram()
{
    SyntheticLungParams p;
    p.tidalVolume = 500;
    p.deadSpace = 150;
    p.alveolarCo2 = 40;
    p.co2Slope = 0;
    p.co2RiseFraction = 0;
    return p;
}

// Breaths of vt ml at 40 per minute, a third of them dead space: quick and short enough for the
// flows of so small a breath to pass the breath detection.
SyntheticLungParams SmallLung(int vt)
{
    SyntheticLungParams p;
    p.tidalVolume = vt;
    p.deadSpace = vt / 3.0;
    p.compliance = 2;
    p.chestWallCompliance = 10;
    p.resistance = 50;
    p.rate = 40;
    p.ieRatio = 0.25;
    p.pauseSeconds = 0.1;
    return p;
}

// A finished study of breaths with their CO2, as the review program holds it, and the engine that
// reads it. Breath i has number i.
struct CapnographyStudy
{
    CapnographyStudy(double co2StripScale, const std::function<void(StudyData&)>& fill)
        : engine(&study, co2StripScale)
    {
        fill(study);
        engine.SetSignalBuffers(study.GetCO2Buffer(), study.GetVolumeBuffer());
        for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
            breaths.push_back(b);
    }
    // The engine's view of the averaged breaths: its count as published.
    int AveragedBreaths()
    {
        engine.refreshParameters();
        return engine.Shown().breathCount;
    }

    StudyData study;
    CapnographyAnalysis engine;
    std::vector<TBreath*> breaths;
};

void AddBreath(StudyData& study, uint32_t start, uint32_t end)
{
    auto* b = new TBreath(&study, start, end, int(study.GetLastBreath() ? study.GetLastBreath()->GetNumber() + 1 : 0),
                          nullptr, study.GetLastBreath());
    study.AppendBreath(b);
}

std::function<void(StudyData&)> FromLung(const SyntheticLungParams& p, double seconds = 40)
{
    return [p, seconds](StudyData& study) {
        SyntheticLung lung(p);
        RecordLung(lung, study, seconds);
    };
}

// Breaths of 0.5 s constant inspiration and 1.5 s constant expiration of vt(breath) ml, the CO2
// (hundredths of mmHg) a function of the breath and the volume expired so far.
std::function<void(StudyData&)> SquareBreaths(int count, const std::function<int(int)>& vt,
                                              const std::function<int(int, int)>& co2)
{
    return [=](StudyData& study) {
        study.SetFlowGain(1.0f);
        StudySignals& s = *study.GetLiveSignals();
        const auto push = [&](int flow, int volume, int c) { s.PushSamples(flow, volume, volume, 0, 0, 0, 0, 0, c); };
        for (int k = 0; k < 64; ++k)
            push(0, 0, 0);
        for (int b = 0; b <= count; ++b) {
            const uint32_t start = s.GetFlowBuffer()->GetCount() + 1;
            const int v = vt(b);
            for (int k = 1; k <= 128; ++k)
                push(100, v * k / 128, 0);
            for (int k = 1; k <= 384; ++k)
                push(-100, v - v * k / 384, co2(b, v * k / 384));
            if (b > 0)
                study.GetLastBreath()->SetEnd(start);
            AddBreath(study, start, 0);
        }
        for (int k = 0; k < 128; ++k)
            push(100, k, 0);
        for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
            b->Compute();
    };
}

// Breaths whose average fails somewhere, and what the engine says of it.
struct FailingBreaths
{
    const char* name;
    int vt;                             // ml of the failing breaths
    std::function<int(int, int)> co2;   // of the failing breaths
    const char* message;
};

double Get(const CapnographyAnalysis& e, double (CapnographyAnalysis::*getter)() const) { return (e.*getter)(); }

using Getter = double (CapnographyAnalysis::*)() const;
const Getter kValueGetters[] = {
    &CapnographyAnalysis::GetEtCO2,    &CapnographyAnalysis::GetVCO2,         &CapnographyAnalysis::GetVCO2insp,
    &CapnographyAnalysis::GetVCO2Min,  &CapnographyAnalysis::GetVTeAvg,       &CapnographyAnalysis::GetPACO2,
    &CapnographyAnalysis::GetPECO2,    &CapnographyAnalysis::GetPaCO2,        &CapnographyAnalysis::GetVdVtBohr,
    &CapnographyAnalysis::GetVdVtBohrEnghoff, &CapnographyAnalysis::GetVDphys, &CapnographyAnalysis::GetVDaw,
    &CapnographyAnalysis::GetVDalv,    &CapnographyAnalysis::GetVTalv,        &CapnographyAnalysis::GetVdalvVtalv,
    &CapnographyAnalysis::GetVdawVt,   &CapnographyAnalysis::GetVdalvVt,      &CapnographyAnalysis::GetSIII,
};

} // namespace

// The known answers. The averaged expiration lies on a 1 ml grid, so volumes are good to about
// 1 ml and PECO2 to a few hundredths of the plateau. VDaw is the middle of the steepest 50 ml
// stretch: a rise of some width is found within 2 ml of its middle, but a vertical front makes a
// 50 ml run of equal slopes whose first point is taken, up to 25 ml before the front. PACO2 is the
// sigmoid at the middle of phase III: within a few tenths of the plateau.
TEST(CapnographyAnalysis, KnownLungsGiveTheirDeadSpacesAndCo2)
{
    struct Case
    {
        const char* name;
        double rise, slope;      // lung: half-width of the rise (part of the dead space), mmHg per litre
        double vdaw, vdawTolerance;
        double peco2, bohr, paco2, siii;
    };
    const Case cases[] = {
        {"square", 0.0, 0.0, 125, 4, 28.0, 0.30, 40.0, 0.0},
        {"smooth rise", 0.3, 0.0, 150, 2, 28.0, 0.30, 40.0, 0.0},
        // A sloped plateau lifts PACO2 above its start (about 40 + 0.02 x 175) and PECO2 with it.
        {"sloped phase III", 0.3, 20.0, 150, 2, 30.45, 0.30, 43.5, 0.020},
    };
    for (const Case& c : cases) {
        SyntheticLungParams p = SquareCapnogram();
        p.co2RiseFraction = c.rise;
        p.co2Slope = c.slope;
        CapnographyStudy s(kMmHg, FromLung(p));
        ASSERT_GT(s.breaths.size(), 8u);
        s.engine.SetBreath(s.breaths[s.breaths.size() - 2]);
        ASSERT_TRUE(s.engine.IsValid()) << c.name << ": " << s.engine.Message();
        EXPECT_EQ(s.AveragedBreaths(), 4) << c.name;
        EXPECT_NEAR(s.engine.GetVTeAvg(), 500, 2) << c.name;
        EXPECT_NEAR(s.engine.GetVDaw(), c.vdaw, c.vdawTolerance) << c.name;
        EXPECT_NEAR(s.engine.GetPECO2(), c.peco2, 0.3) << c.name;
        EXPECT_NEAR(s.engine.GetVdVtBohr(), c.bohr, 0.01) << c.name;
        EXPECT_NEAR(s.engine.GetPACO2(), c.paco2, 0.4) << c.name;
        EXPECT_NEAR(s.engine.GetSIII(), c.siii, 0.001) << c.name;
        EXPECT_NEAR(s.engine.GetEtCO2(), 40 + c.slope * 0.35, 0.1) << c.name;
        // 150 ml of dead space in 500: the physiological dead space is the series one.
        EXPECT_NEAR(s.engine.GetVDphys(), 150, 5) << c.name;
        EXPECT_NEAR(s.engine.GetVTalv(), 500 - s.engine.GetVDaw(), 1e-9) << c.name;
        EXPECT_NEAR(s.engine.GetVCO2(), s.engine.GetPECO2() * 500 / 713, 0.05) << c.name;
        EXPECT_EQ(s.engine.GetVCO2insp(), 0) << c.name;
        EXPECT_NEAR(s.engine.GetVCO2Min(), s.engine.GetVCO2() * s.breaths[s.breaths.size() - 2]->GetRR(), 1e-6);
        // PaCO2 40 mmHg equals PACO2 here: Bohr-Enghoff agrees with Bohr on the flat plateaus.
        EXPECT_NEAR(s.engine.GetVdVtBohrEnghoff(), (40 - s.engine.GetPECO2()) / 40, 1e-9) << c.name;
    }
}

TEST(CapnographyAnalysis, CO2ValuesAreGivenInTheDisplayUnit)
{
    SyntheticLungParams p = SquareCapnogram();
    p.co2RiseFraction = 0.3;
    p.co2Slope = 20;
    CapnographyStudy mmHg(kMmHg, FromLung(p)), kPa(kKPa, FromLung(p));
    mmHg.engine.SetBreath(mmHg.breaths[8]);
    kPa.engine.SetBreath(kPa.breaths[8]);
    ASSERT_TRUE(kPa.engine.IsValid());
    for (Getter g : {&CapnographyAnalysis::GetEtCO2, &CapnographyAnalysis::GetPACO2, &CapnographyAnalysis::GetPECO2,
                     &CapnographyAnalysis::GetSIII})
        EXPECT_NEAR(Get(kPa.engine, g) * kKPaFactor, Get(mmHg.engine, g), 1e-9);
    EXPECT_DOUBLE_EQ(kPa.engine.GetVDaw(), mmHg.engine.GetVDaw());
    // PaCO2 starts at 5.00 kPa, and Bohr-Enghoff takes its whole mmHg: 37.
    EXPECT_EQ(kPa.engine.PaCO2Text(), "5.00");
    EXPECT_NEAR(kPa.engine.GetPaCO2(), 5.0, 0.005);
    EXPECT_NEAR(kPa.engine.GetVdVtBohrEnghoff(), (37 - kPa.engine.GetPECO2() * kKPaFactor) / 37, 1e-9);
    EXPECT_EQ(mmHg.engine.GetPaCO2(), 40.0);
}

TEST(CapnographyAnalysis, AveragesTheLastBreathsOrTheMarkedOnes)
{
    struct Case
    {
        const char* name;
        int n;                     // breath count setting
        std::vector<int> marked;   // breath numbers
        int passed;                // breath handed over
        int averaged;              // breaths in the average, 0: none
        const char* message;
    };
    const Case cases[] = {
        {"number 3 is too early for 4", 4, {}, 3, 0, CapnographyAnalysis::kNotEnoughBreathsMessage},
        {"number 4 has 4 back", 4, {}, 4, 4, ""},
        {"unmarked while marks exist", 4, {2, 3, 4, 5}, 6, 0, ""},
        {"two marked back for 3", 3, {3, 6}, 6, 0, CapnographyAnalysis::kNotEnoughMarkedMessage},
        {"three marked back for 3", 3, {1, 3, 6}, 6, 3, ""},
        {"marked mode takes the marks whatever is passed", 0, {2, 5, 7}, 3, 3, ""},
        {"marked mode without marks", 0, {}, 6, 0, CapnographyAnalysis::kNotEnoughBreathsMessage},
    };
    for (const Case& c : cases) {
        CapnographyStudy s(kMmHg, FromLung(SquareCapnogram()));
        while (s.engine.GetAverageCount() < c.n)
            s.engine.UpBreath();
        while (s.engine.GetAverageCount() > c.n)
            s.engine.DownBreath();
        for (int m : c.marked)
            s.breaths[size_t(m)]->SetMarked(true);
        s.engine.SetBreath(s.breaths[size_t(c.passed)]);
        EXPECT_EQ(s.engine.IsValid(), c.averaged > 0) << c.name;
        EXPECT_EQ(s.engine.Message(), c.message) << c.name;
        if (c.averaged > 0) {
            EXPECT_EQ(s.AveragedBreaths(), c.averaged) << c.name;
            EXPECT_NEAR(s.engine.GetVTeAvg(), 500, 2) << c.name;
        } else {
            EXPECT_TRUE(std::isnan(s.engine.GetVDaw())) << c.name;
        }
    }
}

// Live, each breath is handed over as it ends, before the breath after it knows its inspiration:
// it joins the averages from the next breath on. The recompute of a finished breath averages all N.
TEST(CapnographyAnalysis, LiveBreathsEnterTheAverageOneBreathLate)
{
    struct View : NullFrameView
    {
        explicit View(CapnographyAnalysis& e) : engine(e) {}
        void SetCapnographyBreath(TBreath* b) override
        {
            engine.SetBreath(b, true);
            ++handedOver;
        }
        void RefreshCapnographyParameters() override { engine.refreshParameters(); }
        CapnographyAnalysis& engine;
        int handedOver = 0;
    };
    StudyData study;
    CapnographyAnalysis engine(&study, kMmHg);
    ProcessData processData(nullptr, nullptr, nullptr, &engine, nullptr, study.GetLiveSignals());
    View view(engine);
    FramePipeline pipeline(FramePipeline::Program::Acquisition, study, processData, view, nullptr, nullptr);
    SyntheticLung lung(SquareCapnogram());
    processData.SetFlowScale(lung.FlowScale());
    processData.SetPressureScale(lung.PressureScale());
    for (const LungSample& s : lung.Generate(40))
        pipeline.ProcessMonitorFrame(s.messageId, s.messageValue, s.flow, s.volume, s.paw, s.pes, s.pga, s.co2,
                                     s.extra);
    ASSERT_GT(view.handedOver, 6);
    EXPECT_TRUE(engine.IsValid()) << engine.Message();
    EXPECT_EQ(engine.Shown().breathCount, 3);
    EXPECT_TRUE(std::isnan(engine.GetVTeAvg()));
    EXPECT_NEAR(engine.GetPECO2(), 28.0, 0.3);

    TBreath* finished = study.GetLastBreath()->GetPrevious()->GetPrevious();
    processData.RecomputeBreath(finished);
    engine.refreshParameters();
    EXPECT_EQ(engine.Shown().breathCount, 4);
    EXPECT_NEAR(engine.GetVTeAvg(), 500, 2);
}

// Nothing is left from the average before: every value is not computed, none is 0.
TEST(CapnographyAnalysis, AnAverageThatCannotBeMadeGivesNotComputedEverywhere)
{
    const auto square = [](int, int expired) { return expired >= 150 ? 4000 : 0; };
    const FailingBreaths cases[] = {
        {"no CO2", 500, [](int, int) { return 0; }, CapnographyAnalysis::kNoCo2Message},
        {"volume beyond the grid", 31000, square, CapnographyAnalysis::kOffGridMessage},
    };
    for (const FailingBreaths& c : cases) {
        // Breaths 0..5 are good, 6..11 fail.
        const auto failing = [](int b) { return b >= 6; };
        CapnographyStudy s(kMmHg, SquareBreaths(12, [&](int b) { return failing(b) ? c.vt : 500; },
                                                [&](int b, int expired) {
                                                    return failing(b) ? c.co2(b, expired) : square(b, expired);
                                                }));
        s.engine.SetBreath(s.breaths[5]);
        ASSERT_TRUE(s.engine.IsValid()) << c.name << ": " << s.engine.Message();
        ASSERT_NEAR(s.engine.GetVDaw(), 125, 3) << c.name;
        s.engine.SetBreath(s.breaths[10]);
        EXPECT_FALSE(s.engine.IsValid()) << c.name;
        EXPECT_EQ(s.engine.Message(), c.message) << c.name;
        for (size_t g = 0; g < std::size(kValueGetters); ++g)
            EXPECT_TRUE(std::isnan(Get(s.engine, kValueGetters[g]))) << c.name << " getter " << g;
        EXPECT_EQ(s.engine.GetAverageCount(), 4) << c.name;
        s.engine.refreshParameters();
        const CapnographyAnalysis::Frame f = s.engine.Shown();
        EXPECT_FALSE(f.valid) << c.name;
        EXPECT_TRUE(f.averaged.empty()) << c.name;
    }
}

TEST(CapnographyAnalysis, ResetForgetsTheBreathAndTheAverage)
{
    CapnographyStudy s(kMmHg, FromLung(SquareCapnogram()));
    s.engine.SetBreath(s.breaths[6]);
    ASSERT_TRUE(s.engine.IsValid());
    s.engine.TakePending();
    s.engine.Reset();
    EXPECT_FALSE(s.engine.IsValid());
    EXPECT_TRUE(std::isnan(s.engine.GetEtCO2()));
    EXPECT_TRUE(s.engine.TakePending());
    const CapnographyAnalysis::Frame f = s.engine.Shown();
    EXPECT_FALSE(f.hasBreath);
    EXPECT_FALSE(f.valid);
    EXPECT_EQ(f.texts[CapnographyAnalysis::kEtCO2Text], "-");
}

TEST(CapnographyAnalysis, PausedKeepsAveragingAndPublishesNothing)
{
    SetDecimalSeparator('.');
    CapnographyStudy s(kMmHg, FromLung(SquareCapnogram()));
    s.engine.TakePending();
    s.engine.SetPaused(true);
    s.engine.SetBreath(s.breaths[6]);
    s.engine.refreshParameters();
    EXPECT_TRUE(s.engine.IsValid());
    EXPECT_FALSE(s.engine.TakePending());
    EXPECT_FALSE(s.engine.Shown().valid);
    s.engine.Reset();
    EXPECT_FALSE(s.engine.TakePending());

    s.engine.SetPaused(false);
    s.engine.SetBreath(s.breaths[6]);
    s.engine.refreshParameters();
    ASSERT_TRUE(s.engine.TakePending());
    const CapnographyAnalysis::Frame f = s.engine.Shown();
    EXPECT_TRUE(f.valid && f.hasBreath && f.longExpiration);
    EXPECT_EQ(f.texts[CapnographyAnalysis::kEtCO2Text], FormatValue(float(s.engine.GetEtCO2()), 1));
    EXPECT_EQ(f.texts[CapnographyAnalysis::kVDphysText], FormatValue(float(s.engine.GetVDphys()), 2, 5));
    // The current breath's expiration, from its end of inspiration, and the average up to VTeAvg.
    const TBreath& b = *s.breaths[6];
    EXPECT_EQ(f.breathVolume.size(), b.GetEnd() - b.GetEndOfInspiration());
    EXPECT_EQ(f.breathVolume.front(), 0);
    EXPECT_GE(int(f.averaged.size()), f.results.vteAvg);
}

TEST(CapnographyAnalysis, PaCO2ChangesInWholeDisplayUnitsAndNeverBelowZero)
{
    SetDecimalSeparator('.');
    StudyData study;
    CapnographyAnalysis mmHg(&study, kMmHg), kPa(&study, kKPa);
    EXPECT_EQ(mmHg.PaCO2Text(), "40.00");
    mmHg.UpPaCO2();
    EXPECT_EQ(mmHg.PaCO2Text(), "41.00");
    kPa.UpPaCO2();
    EXPECT_NEAR(kPa.GetPaCO2mmHg(), 37.5234 + kKPaFactor, 1e-9);
    for (int press = 0; press < 8; ++press)
        kPa.DownPaCO2();
    EXPECT_EQ(kPa.GetPaCO2mmHg(), 0);

    struct Case
    {
        const char* typed;
        char separator;
        CapnographyAnalysis::Answer answer;
        const char* shown;
        double paco2; // mmHg after the answer; NaN: unchanged
    };
    const double unchanged = std::nan("");
    const Case cases[] = {
        {"5.3", '.', CapnographyAnalysis::Answer::Accepted, "5.30", 5 * kKPaFactor},
        {" 5,3 ", ',', CapnographyAnalysis::Answer::Accepted, "5,30", 5 * kKPaFactor},
        {"5.999", '.', CapnographyAnalysis::Answer::Accepted, "6.00", 6 * kKPaFactor},
        {"-2", '.', CapnographyAnalysis::Answer::Negative, "", unchanged},
        {"abc", '.', CapnographyAnalysis::Answer::NotANumber, "", unchanged},
        {"", '.', CapnographyAnalysis::Answer::NotANumber, "", unchanged},
        {"nan", '.', CapnographyAnalysis::Answer::NotANumber, "", unchanged},
    };
    for (const Case& c : cases) {
        SetDecimalSeparator(c.separator);
        CapnographyAnalysis e(&study, kKPa);
        const double before = e.GetPaCO2mmHg();
        std::string shown;
        EXPECT_EQ(e.AcceptPaCO2Text(c.typed, &shown), c.answer) << c.typed;
        EXPECT_EQ(shown, c.shown) << c.typed;
        EXPECT_NEAR(e.GetPaCO2mmHg(), std::isnan(c.paco2) ? before : c.paco2, 1e-9) << c.typed;
    }
    SetDecimalSeparator('.');
}

TEST(CapnographyAnalysis, BreathCountAndScaleControlsStayInRange)
{
    StudyData study;
    CapnographyAnalysis e(&study, kMmHg);
    EXPECT_EQ(e.GetAverageCount(), 4);
    for (int n : {3, 2, 1, 0, 0})
        EXPECT_EQ(e.DownBreath(), n);
    EXPECT_EQ(e.UpBreath(), 1);

    EXPECT_EQ(e.GetScale(), 50);
    for (int i = 0; i < 9; ++i)
        e.DownScale();
    EXPECT_EQ(e.GetScale(), 5);
    e.DownScale();
    EXPECT_EQ(e.GetScale(), 1);
    e.UpScale();
    EXPECT_EQ(e.GetScale(), 6);
    e.DownScale();
    e.DownScale();
    EXPECT_EQ(e.GetScale(), 1);
}

TEST(CapnographyAnalysis, AutoScaleShowsTheAverageOnThePictureDrawnLast)
{
    // (460 x 701) / (10 s) + 20 <= 701 first holds at 48; 47 gives 706.
    EXPECT_EQ(CapnographyAnalysis::AutoScale(450, 731, 50), 48);
    EXPECT_EQ(CapnographyAnalysis::AutoScale(450, 731, 5), 48);
    EXPECT_EQ(CapnographyAnalysis::AutoScale(0, 731, 50), 2);
    EXPECT_EQ(CapnographyAnalysis::AutoScale(450, 49, 50), 50); // too narrow to reach

    struct Case
    {
        int width;
        bool autoScale, ticked;
        bool changes;
    };
    for (const Case& c : {Case{731, true, true, true}, Case{731, false, true, false}, Case{731, true, false, false},
                          Case{49, true, true, false}}) {
        CapnographyStudy s(kMmHg, FromLung(SquareCapnogram()));
        s.engine.SetPictureWidth(c.width);
        s.engine.SetAutoScale(c.ticked);
        s.engine.SetBreath(s.breaths[6], c.autoScale);
        const int vte = s.engine.GetResults().vteAvg;
        EXPECT_EQ(s.engine.GetScale(), c.changes ? CapnographyAnalysis::AutoScale(vte, 731, 50) : 50) << c.width;
    }
}

// Small breaths, as a neonate's: where the fixed start (an adult breath's) does not lead the fit to
// the curve, the same start scaled to the breath does. Every value is computed, near the lung's.
TEST(CapnographyAnalysis, SmallBreathsAreFitted)
{
    for (int vt = 15; vt <= 60; vt += 5) {
        SyntheticLungParams p = SmallLung(vt);
        CapnographyStudy s(kMmHg, FromLung(p, 12 * 60 / p.rate));
        ASSERT_GE(s.breaths.size(), 11u) << vt;
        s.engine.SetBreath(s.breaths[s.breaths.size() - 2]);
        if (!s.engine.IsValid()) {
            ADD_FAILURE() << vt << " ml: " << s.engine.Message();
            continue;
        }
        EXPECT_EQ(s.engine.Message(), "") << vt;
        const double alveolar = vt - p.deadSpace;
        // The plateau is 38 mmHg at the dead space, rising by 8 mmHg per litre.
        EXPECT_NEAR(s.engine.GetVTeAvg(), vt, 1) << vt;
        EXPECT_NEAR(s.engine.GetEtCO2(), 38 + 8 * alveolar / 1000, 0.1) << vt;
        // A third of each breath is dead space: the mixed expired CO2 is two thirds of the plateau.
        EXPECT_NEAR(s.engine.GetPECO2(), 38 * alveolar / vt, 0.5) << vt;
        EXPECT_NEAR(s.engine.GetVCO2(), 38 * alveolar / 713, 0.05) << vt;
        EXPECT_EQ(s.engine.GetVCO2insp(), 0) << vt;
        EXPECT_NEAR(s.engine.GetPACO2(), 38, 0.5) << vt;
        EXPECT_NEAR(s.engine.GetVdVtBohr(), 1.0 / 3, 0.02) << vt;
        EXPECT_NEAR(s.engine.GetVDphys(), vt / 3.0, 0.5) << vt;
        for (size_t g = 0; g < std::size(kValueGetters); ++g)
            EXPECT_FALSE(std::isnan(Get(s.engine, kValueGetters[g]))) << vt << " getter " << g;
    }
}

// What the fit gives is not computed when the fit does not follow the average, or cannot be made;
// what the grid gives stays, and the message says why.
TEST(CapnographyAnalysis, AFitThatFailsBlanksOnlyWhatComesFromIt)
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> noise(0, 4000);
    const FailingBreaths cases[] = {
        {"too few points to fit", 5, [](int, int) { return 4000; }, CapnographyAnalysis::kTooFewPointsMessage},
        {"no curve the model follows", 500, [&](int, int) { return noise(random); }, CapnographyAnalysis::kNoFitMessage},
    };
    const Getter fromTheFit[] = {
        &CapnographyAnalysis::GetPACO2,  &CapnographyAnalysis::GetVdVtBohr, &CapnographyAnalysis::GetVDphys,
        &CapnographyAnalysis::GetVDalv,  &CapnographyAnalysis::GetVdalvVtalv, &CapnographyAnalysis::GetVdalvVt,
        &CapnographyAnalysis::GetSIII,
    };
    for (const FailingBreaths& c : cases) {
        CapnographyStudy s(kMmHg, SquareBreaths(12, [&](int) { return c.vt; }, c.co2));
        s.engine.SetBreath(s.breaths[10]);
        EXPECT_TRUE(s.engine.IsValid()) << c.name;
        EXPECT_EQ(s.engine.Message(), c.message) << c.name;
        for (Getter g : fromTheFit)
            EXPECT_TRUE(std::isnan(Get(s.engine, g))) << c.name;
        for (Getter g : kValueGetters) {
            if (std::find(std::begin(fromTheFit), std::end(fromTheFit), g) == std::end(fromTheFit)) {
                EXPECT_FALSE(std::isnan(Get(s.engine, g))) << c.name;
            }
        }
        EXPECT_NEAR(s.engine.GetVTeAvg(), c.vt, 5) << c.name;
        EXPECT_GT(s.engine.GetEtCO2(), 0) << c.name;
        s.engine.refreshParameters();
        const CapnographyAnalysis::Frame f = s.engine.Shown();
        EXPECT_TRUE(f.valid) << c.name;
        EXPECT_EQ(f.texts[CapnographyAnalysis::kPACO2Text], "-") << c.name;
        EXPECT_EQ(f.texts[CapnographyAnalysis::kSIIIText], "-") << c.name;
        EXPECT_EQ(f.texts[CapnographyAnalysis::kPECO2Text], FormatValue(float(s.engine.GetPECO2()), 2)) << c.name;
        EXPECT_FALSE(f.averaged.empty()) << c.name;
    }
}
