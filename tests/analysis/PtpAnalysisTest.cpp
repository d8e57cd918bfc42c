#include "analysis/PtpAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/FormatValue.h"
#include "tests/fixtures/BreathChannels.h"
#include "tools/sim/SyntheticLung.h"

namespace {

using Ptp = PtpAnalysis;
using Mode = SyntheticLungParams::Mode;

struct Channels : BreathChannels
{
    void Load(Ptp& ptp, uint32_t e, uint32_t a, uint32_t s, double cl, uint32_t n)
    {
        ptp.LoadBreath(e, a, s, &flow, &pes, &volume, &paw, cl, n);
    }
};

// A made-up breath in exact binary steps: from the start a to the end of inspiration s the volume
// rises 8 ml per sample, Pes and Paw by their slopes (counts per sample); flat before and after.
// With P = 8, Ccw = 64 and CL = 32 the chest-wall line rises 1 count per sample and the lung line
// falls 2, so every curve value is an exact integer. Flow carries the sample's own index.
constexpr uint32_t kStart = 300, kEndInsp = 556, kSamples = 1000;
constexpr int kPes = 40, kPaw = 80;
constexpr double kLungCompliance = 32;
// Sum of the inspiratory steps 0 .. 255, in cmH2O.s at P = 8.
constexpr double kUnit = 255.0 * 256 / 2 / (256.0 * 8);

class PtpTest : public ::testing::Test
{
protected:
    PtpTest() : ptp([this] { return rate; })
    {
        SetDecimalSeparator('.');
        ptp.SetPressureScale(8);
        ptp.SetChestWallCompliance(64);
    }

    void Build(int pesSlope, int pawSlope, uint32_t samples = kSamples)
    {
        ch = std::make_unique<Channels>();
        for (uint32_t t = 1; t <= samples; ++t) {
            const int k = int(std::clamp<int64_t>(int64_t{t} - kStart, 0, kEndInsp - kStart));
            ch->Add(int(t), kPes + pesSlope * k, 8 * k, kPaw + pawSlope * k);
        }
    }
    void LoadBreath(uint32_t e = kStart, uint32_t a = kStart, uint32_t s = kEndInsp, double cl = kLungCompliance)
    {
        ch->Load(ptp, e, a, s, cl, ch->Count());
    }
    std::array<double, Ptp::kResultCount> Results() const
    {
        return {ptp.GetPtpPeepi(), ptp.GetPtpNonPeepi(), ptp.GetPtpRes(),
                ptp.GetPtpSystem(), ptp.GetPtpPatient(), ptp.GetPtpVentilator()};
    }

    double rate = 1.0;
    Ptp ptp;
    std::unique_ptr<Channels> ch;
};

TEST_F(PtpTest, StartsAndResetsNotComputed)
{
    EXPECT_TRUE(ptp.TakePending());
    Build(0, 3);
    LoadBreath();
    ptp.TakePending();
    ptp.Reset();
    for (double r : Results())
        EXPECT_TRUE(std::isnan(r));
    EXPECT_TRUE(ptp.TakePending());
    const Ptp::Frame f = ptp.Shown();
    EXPECT_EQ(f.windowCount, 0u);
    EXPECT_TRUE(f.curves[Ptp::kPesCurve].empty());
    for (int r = 0; r < Ptp::kResultCount; ++r) {
        EXPECT_EQ(f.valueTexts[r], "-");
        EXPECT_EQ(f.percentTexts[r], r == Ptp::kSystem ? "" : "-");
    }
}

// Slopes of Pes and Paw (counts per sample) against the shares they give, in units of kUnit.
struct ShareCase
{
    int pesSlope, pawSlope;
    double nonPeepi, res, system, patient, ventilator;
    const char* patientPercent;
    const char* ventilatorPercent;
    const char* nonPeepiPercent;
    const char* resPercent;
};

TEST_F(PtpTest, SplitsTheBreathIntoItsShares)
{
    const ShareCase cases[] = {
        // Constant Paw: the patient does it all.
        {0, 0, 3, -2, 1, 1, 0, "100%", "0%", "300%", "-200%"},
        {0, 3, 3, 1, 4, 1, 3, "25%", "75%", "75%", "25%"},
        // A falling Paw: the negative ventilator share goes to the system and shows as 0.
        {0, -1, 3, -3, 1, 1, 0, "100%", "0%", "300%", "-200%"},
        // The ventilator does more than the system: the patient gets 0, the system the ventilator's.
        {2, 3, 3, -1, 3, 0, 3, "0%", "100%", "100%", "0%"},
        // Nothing to share.
        {1, 0, 3, -3, 0, 0, 0, "-", "-", "-", "-"},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pesSlope << " " << c.pawSlope);
        Build(c.pesSlope, c.pawSlope);
        LoadBreath();
        const auto r = Results();
        EXPECT_DOUBLE_EQ(r[Ptp::kPeepi], 0.0);
        EXPECT_DOUBLE_EQ(r[Ptp::kNonPeepi], c.nonPeepi * kUnit);
        EXPECT_DOUBLE_EQ(r[Ptp::kRes], c.res * kUnit);
        EXPECT_DOUBLE_EQ(r[Ptp::kSystem], c.system * kUnit);
        EXPECT_DOUBLE_EQ(r[Ptp::kPatient], c.patient * kUnit);
        EXPECT_DOUBLE_EQ(r[Ptp::kVentilator], c.ventilator * kUnit);
        const Ptp::Frame f = ptp.Shown();
        EXPECT_EQ(f.percentTexts[Ptp::kPatient], c.patientPercent);
        EXPECT_EQ(f.percentTexts[Ptp::kVentilator], c.ventilatorPercent);
        EXPECT_EQ(f.percentTexts[Ptp::kPeepi], c.system == 0 ? "-" : "0%");
        EXPECT_EQ(f.percentTexts[Ptp::kNonPeepi], c.nonPeepiPercent);
        EXPECT_EQ(f.percentTexts[Ptp::kRes], c.resPercent);
        EXPECT_EQ(f.valueTexts[Ptp::kSystem], FormatValue(float(c.system * kUnit), 1));
        EXPECT_EQ(f.unitText, "cmH2O.s");
    }
}

TEST_F(PtpTest, WindowSpansTheBreathWithMargins)
{
    struct Case
    {
        uint32_t samples, onset;
        uint32_t first, windowEnd; // samples first .. windowEnd - 1
    };
    const Case cases[] = {
        {kSamples, kStart - 20, kStart - 20 - 128, kEndInsp + 128},
        // The newest sample is near: the window ends just before it.
        {kEndInsp + 50, kStart, kStart - 128, kEndInsp + 50},
        {kEndInsp, kStart, kStart - 128, kEndInsp},
        // Early in the study the window starts at the first sample.
        {kSamples, 100, 0, kEndInsp + 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " " << c.onset);
        Build(0, 3, c.samples);
        LoadBreath(c.onset);
        EXPECT_FALSE(std::isnan(ptp.GetPtpSystem()));
        const Ptp::Frame f = ptp.Shown();
        const uint32_t w = c.windowEnd;
        ASSERT_EQ(f.windowCount, c.windowEnd - c.first);
        EXPECT_EQ(f.markerOnset, w - c.onset);
        EXPECT_EQ(f.markerStart, w - kStart);
        EXPECT_EQ(f.markerEndInspiration, w - kEndInsp);
        const std::vector<int>& flow = f.curves[Ptp::kFlowCurve];
        ASSERT_EQ(flow.size(), f.windowCount);
        // Flow holds the sample index; sample 0 is no sample and reads 0.
        EXPECT_EQ(flow.front(), int(c.first));
        EXPECT_EQ(flow.back(), int(c.windowEnd - 1));
        // The sample at a marker's position is the one just before the marked sample.
        EXPECT_EQ(flow[f.windowCount - 1 - f.markerStart], int(kStart - 1));
    }
}

TEST_F(PtpTest, ChestWallElastanceIsPressureScaleOverCompliance)
{
    struct Case
    {
        int ccw, pressureScale;
    };
    // 100 with 8, 100 with 16 and 7 with 8: no integer quotient of the compliance by the scale.
    for (const Case c : {Case{100, 8}, Case{100, 16}, Case{7, 8}, Case{64, 8}}) {
        SCOPED_TRACE(testing::Message() << c.ccw << " " << c.pressureScale);
        ptp.SetChestWallCompliance(int16_t(c.ccw));
        ptp.SetPressureScale(c.pressureScale);
        Build(0, 0);
        LoadBreath();
        const Ptp::Frame f = ptp.Shown();
        // Past the end of inspiration the volume stands 2048 ml above the start.
        EXPECT_EQ(f.curves[Ptp::kStartChestWallCurve].back(), kPes + 2048 * c.pressureScale / c.ccw);
        EXPECT_EQ(f.pressureScale, c.pressureScale);
    }
}

TEST_F(PtpTest, WithoutLungComplianceTheLungLineIsFlat)
{
    Build(0, 3);
    LoadBreath(kStart, kStart, kEndInsp, 0.0);
    const Ptp::Frame f = ptp.Shown();
    const auto& lung = f.curves[Ptp::kLungElasticCurve];
    EXPECT_TRUE(std::all_of(lung.begin(), lung.end(), [](int v) { return v == kPes; }));
    // The resistive share then carries the lung's elastic part too.
    EXPECT_DOUBLE_EQ(ptp.GetPtpNonPeepi(), 1 * kUnit);
    EXPECT_DOUBLE_EQ(ptp.GetPtpRes(), 3 * kUnit);
}

TEST_F(PtpTest, BreathsThatCannotBeComputedGiveNotComputed)
{
    struct Case
    {
        const char* what;
        int ccw;
        uint32_t e, a, s, n;
    };
    const Case cases[] = {
        {"no chest-wall compliance", 0, kStart, kStart, kEndInsp, kSamples},
        {"negative chest-wall compliance", -5, kStart, kStart, kEndInsp, kSamples},
        {"onset after the start", 64, kStart + 1, kStart, kEndInsp, kSamples},
        {"empty inspiration", 64, kStart, kStart, kStart, kSamples},
        {"end past the newest", 64, kStart, kStart, kSamples + 1, kSamples},
        {"onset at no sample", 64, 0, 0, kEndInsp, kSamples},
        {"newest beyond the stored samples", 64, kStart, kStart, kEndInsp, kSamples + 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ptp.SetChestWallCompliance(64);
        Build(0, 3);
        LoadBreath();
        ASSERT_FALSE(std::isnan(ptp.GetPtpSystem()));
        ptp.SetChestWallCompliance(int16_t(c.ccw));
        ch->Load(ptp, c.e, c.a, c.s, kLungCompliance, c.n);
        for (double r : Results())
            EXPECT_TRUE(std::isnan(r));
        EXPECT_EQ(ptp.Shown().valueTexts[Ptp::kPatient], "-");
        EXPECT_EQ(ptp.Shown().windowCount, 0u);
    }
    ptp.LoadBreath(kStart, kStart, kEndInsp, nullptr, nullptr, nullptr, nullptr, 30, kSamples);
    EXPECT_TRUE(std::isnan(ptp.GetPtpPatient()));
}

TEST_F(PtpTest, PausedKeepsComputingButPublishesNothing)
{
    Build(0, 3);
    LoadBreath();
    ASSERT_TRUE(ptp.TakePending());
    const Ptp::Frame before = ptp.Shown();

    ptp.SetPaused(true);
    Build(0, 0);
    LoadBreath();
    EXPECT_DOUBLE_EQ(ptp.GetPtpVentilator(), 0.0);
    ptp.Reset();
    EXPECT_TRUE(std::isnan(ptp.GetPtpSystem()));
    EXPECT_FALSE(ptp.TakePending());
    const Ptp::Frame paused = ptp.Shown();
    EXPECT_EQ(paused.valueTexts, before.valueTexts);
    EXPECT_EQ(paused.curves, before.curves);
    // The per-minute box re-formats what is shown, not the breath the pause holds back.
    rate = 2;
    ptp.RRCheckClick(true);
    for (int r = 0; r < Ptp::kResultCount; ++r)
        EXPECT_EQ(ptp.Shown().valueTexts[r], FormatValue(float(2 * before.results[r]), 1, 10)) << r;
    ptp.RRCheckClick(false);

    ptp.SetPaused(false);
    LoadBreath();
    EXPECT_TRUE(ptp.TakePending());
    EXPECT_EQ(ptp.Shown().percentTexts[Ptp::kPatient], "100%");
}

TEST_F(PtpTest, PerMinuteMultipliesTheShownValuesByTheRate)
{
    Build(0, 3);
    rate = 20;
    ptp.RRCheckClick(true);
    LoadBreath();
    Ptp::Frame f = ptp.Shown();
    EXPECT_EQ(f.unitText, "cmH2O.s/m");
    EXPECT_EQ(f.valueTexts[Ptp::kSystem], FormatValue(float(20 * 4 * kUnit), 1));
    EXPECT_EQ(f.percentTexts[Ptp::kPatient], "25%");
    // The getters stay per breath.
    EXPECT_DOUBLE_EQ(ptp.GetPtpSystem(), 4 * kUnit);

    // Ticking the box again asks the rate again and shows up to 10 digits.
    rate = 70;
    ptp.RRCheckClick(true);
    f = ptp.Shown();
    EXPECT_EQ(f.valueTexts[Ptp::kPatient], "1115.6"); // 1115.625
    EXPECT_EQ(f.percentTexts[Ptp::kPatient], "25%");
    LoadBreath();
    EXPECT_EQ(ptp.Shown().valueTexts[Ptp::kPatient], "1116.0");

    ptp.RRCheckClick(false);
    f = ptp.Shown();
    EXPECT_EQ(f.unitText, "cmH2O.s");
    EXPECT_EQ(f.valueTexts[Ptp::kPatient], "15.9");
    EXPECT_DOUBLE_EQ(ptp.GetPtpSystem(), 4 * kUnit);
}

// The synthetic lung: its samples in study channels, with the lung's truth beside them.
class LungPtp : public ::testing::Test
{
protected:
    void Run(const SyntheticLungParams& params, double seconds)
    {
        lung = std::make_unique<SyntheticLung>(params);
        samples = lung->Generate(seconds);
        ch = std::make_unique<Channels>();
        for (const LungSample& s : samples)
            ch->Add(s.flow, s.pes, s.volume, s.paw);
        ptp.SetFlowScale(int(lung->FlowScale()));
        ptp.SetPressureScale(int(lung->PressureScale()));
        ptp.SetChestWallCompliance(int16_t(params.chestWallCompliance));
    }
    // Absolute index t is lung sample t - 1.
    const LungSample& At(uint32_t t) const { return samples[t - 1]; }
    // Integral of f over the samples from .. to - 1, in units times seconds.
    template <typename F>
    double Integral(uint32_t from, uint32_t to, F f) const
    {
        double sum = 0;
        for (uint32_t t = from; t < to; ++t)
            sum += f(At(t));
        return sum / 256;
    }

    std::unique_ptr<SyntheticLung> lung;
    std::vector<LungSample> samples;
    std::unique_ptr<Channels> ch;
    Ptp ptp;
};

TEST_F(LungPtp, PassiveLungLeavesEverythingToTheVentilator)
{
    SyntheticLungParams p; // volume control, R 10, C 50, Ccw 200
    Run(p, 30);
    const double c = p.compliance;
    int checked = 0;
    for (const LungBreathTruth& b : lung->Breaths()) {
        if (b.start < 200 || b.endOfInspiration + 200 > samples.size())
            continue;
        SCOPED_TRACE(b.start);
        const uint32_t a = b.start;
        const uint32_t s = ch->EndOfInspiration(a);
        ch->Load(ptp, a, a, s, lung->LungCompliance(), ch->Count());
        const double va = At(a).volumeMl;
        const double flowA = At(a).flowLpm / 60;
        // Elastic and resistive pressure of the whole respiratory system above the start values.
        const double elastic = Integral(a, s, [&](const LungSample& x) { return (x.volumeMl - va) / c; });
        const double resistive =
            Integral(a, s, [&](const LungSample& x) { return p.resistance * (x.flowLpm / 60 - flowA); });
        EXPECT_NEAR(ptp.GetPtpPeepi(), 0.0, 0.05);
        EXPECT_NEAR(ptp.GetPtpNonPeepi(), elastic, 0.02 * elastic + 0.1);
        EXPECT_NEAR(ptp.GetPtpRes(), resistive, 0.02 * std::fabs(resistive) + 0.1);
        EXPECT_NEAR(ptp.GetPtpVentilator(), elastic + resistive, 0.02 * elastic + 0.1);
        EXPECT_NEAR(ptp.GetPtpPatient(), 0.0, 0.1);
        EXPECT_GE(ptp.GetPtpSystem(), ptp.GetPtpVentilator());
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

// With the chest wall known, what the patient does is the muscle pressure's integral from the
// effort onset to the end of inspiration; the part before the flow and the pressure reached at the
// flow's start held over the inspiration are the intrinsic PEEP's share. The spontaneous lung must
// first overcome its intrinsic PEEP; the pressure support here starts with the effort.
TEST_F(LungPtp, ActiveBreathingGivesTheMusclePressureIntegral)
{
    struct Case
    {
        const char* what;
        Mode mode;
        double valveResistance; // > 0: the lung does not empty, efforts start against intrinsic PEEP
        bool effortBeforeFlow;
    };
    for (const Case c : {Case{"spontaneous", Mode::Spontaneous, 30, true},
                         Case{"pressure support", Mode::PressureSupport, 0, false}}) {
        SCOPED_TRACE(c.what);
        SyntheticLungParams p;
        p.mode = c.mode;
        p.muscleAmplitude = 8;
        p.rate = 20;
        p.expiratoryValveResistance = c.valveResistance;
        p.chestWallCompliance = 150;
        Run(p, 30);
        int checked = 0;
        for (const LungBreathTruth& b : lung->Breaths()) {
            if (b.effortStart < 200 || b.endOfInspiration + 200 > samples.size())
                continue;
            SCOPED_TRACE(b.start);
            const uint32_t a = b.start;
            const uint32_t e = std::min(b.effortStart + 1, a);
            EXPECT_EQ(e + 10 < a, c.effortBeforeFlow);
            const uint32_t s = ch->EndOfInspiration(a);
            ch->Load(ptp, e, a, s, lung->LungCompliance(), ch->Count());
            const double pmusE = At(e).pmusCm;
            const auto muscle = [&](const LungSample& x) { return x.pmusCm - pmusE; };
            const double patient = Integral(e - 1, s, muscle);
            const double peepi = Integral(e - 1, a, muscle) + (At(a).pmusCm - pmusE) * (s - a) / 256.0;
            EXPECT_NEAR(ptp.GetPtpPatient(), patient, 0.03 * patient + 0.1);
            EXPECT_NEAR(ptp.GetPtpPeepi(), peepi, 0.03 * peepi + 0.1);
            if (c.effortBeforeFlow) {
                EXPECT_GT(peepi, 0.2);
            }
            EXPECT_NEAR(ptp.GetPtpSystem(), ptp.GetPtpPatient() + ptp.GetPtpVentilator(), 1e-9);
            // Breathing at a constant airway pressure leaves the ventilator nothing.
            if (c.mode == Mode::Spontaneous) {
                EXPECT_NEAR(ptp.GetPtpVentilator(), 0.0, 0.05);
            } else {
                EXPECT_GT(ptp.GetPtpVentilator(), 1.0);
            }
            ++checked;
        }
        EXPECT_GE(checked, 4);
    }
}

} // namespace
