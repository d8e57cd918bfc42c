#include "analysis/CampbellAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/FormatValue.h"
#include "tests/fixtures/BreathChannels.h"
#include "tools/sim/SyntheticLung.h"

namespace {

using Campbell = CampbellAnalysis;
using Mode = SyntheticLungParams::Mode;

std::array<double, Campbell::kResultCount> Results(const Campbell& c)
{
    return {c.GetWobInsp(), c.GetWobEsp(), c.GetWobEspAct(), c.GetWobElast(), c.GetWobPeepi(), c.GetWobElastNeg()};
}

// A made-up breath of seven samples with P = 8, Ccw = 64 and CL = 32, so that the chest-wall line
// rises 1 count per 8 ml and the lung line falls 1 per 4 ml: every diagram value is exact.
// Volume and Pes relative to the breath start; the last inspiratory sample is s_2.
constexpr int kVolume[] = {0, 80, 160, 120, 80, 40, 0};
constexpr int kPes[] = {0, -36, -40, 25, 0, 5, 100};
constexpr int kCount = 7, kLastInspiratory = 2;
constexpr uint32_t kStart = 10, kAfter = 20; // first sample, samples after the breath
constexpr int kPesBase = 40, kVolumeBase = 1000;

class CampbellTest : public ::testing::Test
{
protected:
    CampbellTest() : campbell([this] { return rate; })
    {
        SetDecimalSeparator('.');
        campbell.SetPressureScale(8);
        campbell.Compliance().Set(64);
        for (uint32_t t = 1; t < kStart; ++t)
            ch.Add(0, 7, 3, 0);
        for (int j = 0; j < kCount; ++j)
            ch.Add(0, kPesBase + kPes[j], kVolumeBase + kVolume[j], 0);
        for (uint32_t t = 0; t < kAfter; ++t)
            ch.Add(0, -9, 5, 0);
    }
    // Distances back from the newest sample of the first sample, the next breath's start and the
    // end of inspiration.
    uint32_t StartBack() const { return ch.Count() - kStart; }
    uint32_t EndBack() const { return StartBack() - kCount; }
    uint32_t EndInspBack() const { return StartBack() - kLastInspiratory - 1; }
    void Load(int peepi, double cl = 32)
    {
        campbell.LoadBreath(StartBack(), EndBack(), EndInspBack(), &ch.pes, &ch.volume, cl, peepi);
    }

    double rate = 1.0;
    Campbell campbell;
    BreathChannels ch;
};

TEST_F(CampbellTest, StartsAndResetsNotComputed)
{
    for (double r : Results(campbell))
        EXPECT_TRUE(std::isnan(r));
    EXPECT_TRUE(campbell.TakePending());
    Load(0);
    campbell.TakePending();
    campbell.Reset();
    for (double r : Results(campbell))
        EXPECT_TRUE(std::isnan(r));
    EXPECT_TRUE(campbell.TakePending());
    const Campbell::Frame f = campbell.Shown();
    EXPECT_EQ(f.breath.Count(), 0);
    for (const std::string& t : f.valueTexts)
        EXPECT_EQ(t, "-");
    EXPECT_EQ(f.unitText, "cmH2O.l");
}

// In cmH2O.l: the insp pair (s_0, s_1) alone; the exp pairs (s_2, s_3) .. (s_4, s_5), of which the
// first ends right of the chest-wall line and crosses it. With PEEPi the start volume lies 64 ml
// above the relaxation volume and the whole expiration stays left of the chest-wall line.
TEST_F(CampbellTest, IntegratesTheSixComponents)
{
    struct Case
    {
        int peepi;
        int peepiVolume, pressureOffset;
        Campbell::Results expected; // insp, esp, espAct, elast, peepi, elastNeg
    };
    const Case cases[] = {
        {0, 0, 0, {0.08, 0.4125, -0.125, 0.6, 0.0, 0.025}},
        {24, 64, -16, {0.08, 0.4125, 0.0, 1.08, 0.48, 0.51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peepi);
        Load(c.peepi);
        const auto r = Results(campbell);
        for (int i = 0; i < Campbell::kResultCount; ++i)
            EXPECT_NEAR(r[i], c.expected[i], 1e-12) << i;
        const Campbell::Frame f = campbell.Shown();
        EXPECT_EQ(f.breath.peepiVolume, c.peepiVolume);
        EXPECT_EQ(f.breath.pressureOffset, c.pressureOffset);
        EXPECT_EQ(f.breath.pes, std::vector<int>(kPes, kPes + kCount));
        EXPECT_EQ(f.breath.volume, std::vector<int>(kVolume, kVolume + kCount));
        EXPECT_EQ(f.breath.lastInspiratory, kLastInspiratory);
        EXPECT_EQ(f.valueTexts[Campbell::kElast], FormatValue(float(c.expected[Campbell::kElast]), 1));
        // What the expiration gives back from the lung and chest-wall lines, whatever the split.
        const double recoil = (std::pow(c.peepiVolume + 160, 2) - std::pow(c.peepiVolume + 40, 2)) * 0.375 / 16000;
        EXPECT_NEAR(r[Campbell::kEsp] - r[Campbell::kEspAct] + r[Campbell::kElastNeg], recoil, 1e-12);
    }
}

// Ecw = P / Ccw; without a lung compliance the lung line is the volume axis. With PEEPi 0 the
// elastic work is Vi^2 (Ecw + EL) / (2000 P).
TEST_F(CampbellTest, ChestWallElastanceIsPressureScaleOverCompliance)
{
    struct Case
    {
        int pressureScale, ccw;
        double cl;
        int peepi;
        double chestWall, lung;
        int peepiVolume, pressureOffset;
    };
    const Case cases[] = {
        {8, 100, 32, 0, 0.08, 0.25, 0, 0},
        {8, 7, 32, 0, 8.0 / 7, 0.25, 0, 0},
        {16, 100, 64, 34, 0.16, 0.25, 82, -20},
        {8, 64, 0, 24, 0.125, 0.0, 192, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pressureScale << " " << c.ccw << " " << c.cl);
        campbell.SetPressureScale(c.pressureScale);
        campbell.Compliance().Set(int16_t(c.ccw));
        Load(c.peepi, c.cl);
        const Campbell::Breath b = campbell.Shown().breath;
        EXPECT_DOUBLE_EQ(b.chestWallElastance, c.chestWall);
        EXPECT_DOUBLE_EQ(b.lungElastance, c.lung);
        EXPECT_EQ(b.peepiVolume, c.peepiVolume);
        EXPECT_EQ(b.pressureOffset, c.pressureOffset);
        EXPECT_EQ(b.pressureScale, c.pressureScale);
        const double vp = c.peepiVolume;
        EXPECT_NEAR(campbell.GetWobElast(),
                    ((vp + 160) * (vp + 160) - vp * vp) * (c.chestWall + c.lung) / (2000.0 * c.pressureScale), 1e-12);
    }
}

TEST_F(CampbellTest, BreathsThatCannotBeComputedGiveNotComputed)
{
    struct Case
    {
        const char* what;
        int ccw;
        int64_t start, end, endInsp; // changes to the three distances back
    };
    const Case cases[] = {
        {"no chest-wall compliance", 0, 0, 0, 0},
        {"negative chest-wall compliance", -3, 0, 0, 0},
        {"end of inspiration at the start", 64, 0, 0, kLastInspiratory + 1},
        {"end of inspiration after the breath", 64, 0, 0, -kLastInspiratory - 5},
        {"next breath before the start", 64, 0, kCount + 1, kLastInspiratory},
        {"start before the stored samples", 64, 1000, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        campbell.Compliance().Set(64);
        Load(0);
        ASSERT_FALSE(std::isnan(campbell.GetWobInsp()));
        campbell.Compliance().Set(int16_t(c.ccw));
        campbell.LoadBreath(uint32_t(StartBack() + c.start), uint32_t(EndBack() + c.end),
                            uint32_t(EndInspBack() + c.endInsp), &ch.pes, &ch.volume, 32, 0);
        for (double r : Results(campbell))
            EXPECT_TRUE(std::isnan(r));
        EXPECT_EQ(campbell.Shown().breath.Count(), 0);
        EXPECT_EQ(campbell.Shown().valueTexts[Campbell::kInsp], "-");
    }
    campbell.Compliance().Set(64);
    campbell.LoadBreath(StartBack(), EndBack(), EndInspBack(), nullptr, &ch.volume, 32, 0);
    EXPECT_TRUE(std::isnan(campbell.GetWobEsp()));
}

TEST_F(CampbellTest, PausedKeepsComputingButPublishesNothing)
{
    Load(0);
    ASSERT_TRUE(campbell.TakePending());
    const Campbell::Frame before = campbell.Shown();

    campbell.SetPaused(true);
    Load(24);
    EXPECT_DOUBLE_EQ(campbell.GetWobPeepi(), 0.48);
    EXPECT_FALSE(campbell.TakePending());
    campbell.Reset();
    EXPECT_TRUE(std::isnan(campbell.GetWobPeepi()));
    EXPECT_FALSE(campbell.TakePending());
    EXPECT_EQ(campbell.Shown().valueTexts, before.valueTexts);
    EXPECT_EQ(campbell.Shown().breath.pes, before.breath.pes);
    // The per-minute box re-formats what is shown, not the breath the pause holds back.
    rate = 2;
    campbell.RRCheckClick(true);
    for (int r = 0; r < Campbell::kResultCount; ++r)
        EXPECT_EQ(campbell.Shown().valueTexts[r], FormatValue(float(before.results[r]) * 2.0f, 1)) << r;
    campbell.RRCheckClick(false);

    campbell.SetPaused(false);
    Load(24);
    EXPECT_TRUE(campbell.TakePending());
    EXPECT_EQ(campbell.Shown().valueTexts[Campbell::kPeepi], "0.5");
}

TEST_F(CampbellTest, PerMinuteMultipliesTheShownValuesByTheRate)
{
    rate = 20;
    campbell.RRCheckClick(true);
    Load(24);
    Campbell::Frame f = campbell.Shown();
    EXPECT_EQ(f.unitText, "cmH2O.l/m");
    EXPECT_EQ(f.valueTexts[Campbell::kPeepi], "9.6");
    EXPECT_EQ(f.valueTexts[Campbell::kElast], "21.6");
    EXPECT_DOUBLE_EQ(campbell.GetWobPeepi(), 0.48);

    // Ticking again asks the rate again.
    rate = 10;
    campbell.TakePending();
    campbell.RRCheckClick(true);
    EXPECT_TRUE(campbell.TakePending());
    EXPECT_EQ(campbell.Shown().valueTexts[Campbell::kPeepi], "4.8");

    campbell.RRCheckClick(false);
    f = campbell.Shown();
    EXPECT_EQ(f.unitText, "cmH2O.l");
    EXPECT_EQ(f.valueTexts[Campbell::kPeepi], "0.5");
    EXPECT_EQ(f.valueTexts[Campbell::kElast], "1.1");
}

// The synthetic lung: its samples in study channels, with the lung's truth beside them.
class LungCampbell : public ::testing::Test
{
protected:
    void Run(const SyntheticLungParams& params, double seconds)
    {
        lung = std::make_unique<SyntheticLung>(params);
        samples = lung->Generate(seconds);
        for (const LungSample& s : samples)
            ch.Add(s.flow, s.pes, s.volume, s.paw);
        campbell.SetPressureScale(int(lung->PressureScale()));
        campbell.Compliance().Set(int16_t(params.chestWallCompliance));
    }
    // Absolute index t is lung sample t - 1.
    const LungSample& At(uint32_t t) const { return samples[t - 1]; }
    // Breath a .. end - 1 with its end of inspiration x; the lung's own compliance.
    void Load(uint32_t a, uint32_t end, uint32_t x, int peepi)
    {
        const uint32_t n = ch.Count();
        campbell.LoadBreath(n - a, n - end, n - x, &ch.pes, &ch.volume, lung->LungCompliance(), peepi);
    }
    // Sum over the sample pairs (t - 1, t), from < t < to, of f(t) times the volume change, cmH2O.l.
    template <typename F>
    double Work(uint32_t from, uint32_t to, F f) const
    {
        double sum = 0;
        for (uint32_t t = from + 1; t < to; ++t)
            sum += 0.5 * (f(At(t)) + f(At(t - 1))) * (At(t).volumeMl - At(t - 1).volumeMl) / 1000;
        return sum;
    }

    std::unique_ptr<SyntheticLung> lung;
    std::vector<LungSample> samples;
    BreathChannels ch;
    Campbell campbell;
};

// A passive lung: the chest wall follows Pes, so nothing is active; expiration returns the elastic
// work of inspiration. Ccw 70 with P = 16 tells P / Ccw from the integer quotient by 7 %.
TEST_F(LungCampbell, PassiveLungReturnsItsElasticWork)
{
    SyntheticLungParams p;
    p.chestWallCompliance = 70;
    Run(p, 30);
    int checked = 0;
    for (const LungBreathTruth& b : lung->Breaths()) {
        if (b.start < 200 || b.end + 10 > samples.size())
            continue;
        SCOPED_TRACE(b.start);
        const uint32_t a = b.start + 1;
        const uint32_t x = ch.EndOfInspiration(a);
        Load(a, b.end + 1, x, 0);
        const double vi = (At(x - 1).volumeMl - At(a).volumeMl) / 1000;
        const double elastic = vi * vi * 1000 / (2 * p.compliance);
        EXPECT_NEAR(campbell.GetWobElast(), elastic, 0.02 * elastic);
        EXPECT_NEAR(campbell.GetWobEsp(), elastic, 0.03 * elastic);
        EXPECT_NEAR(campbell.GetWobInsp(), -elastic, 0.03 * elastic);
        EXPECT_NEAR(campbell.GetWobEspAct(), 0.0, 0.01 * elastic);
        EXPECT_NEAR(campbell.GetWobElastNeg(), 0.0, 0.01 * elastic);
        EXPECT_DOUBLE_EQ(campbell.GetWobPeepi(), 0.0);
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

// Breathing on its own against intrinsic PEEP: the inspiratory work beyond the lung line is the
// resistive work, the start volume above relaxation is PEEPi times C, and during expiration the
// relaxing muscles brake the recoil, which is the work left of the chest-wall line.
TEST_F(LungCampbell, SpontaneousBreathingAgainstIntrinsicPeep)
{
    SyntheticLungParams p;
    p.mode = Mode::Spontaneous;
    p.muscleAmplitude = 8;
    p.rate = 20;
    p.expiratoryValveResistance = 30;
    p.chestWallCompliance = 70;
    Run(p, 30);
    int checked = 0;
    for (const LungBreathTruth& b : lung->Breaths()) {
        if (b.effortStart < 200 || b.end + 10 > samples.size())
            continue;
        SCOPED_TRACE(b.start);
        const uint32_t a = b.start + 1, end = b.end + 1, x = ch.EndOfInspiration(a);
        const uint32_t onset = std::min(b.effortStart + 1, a);
        const int peepi = std::max(At(onset).pes - At(a).pes, 0);
        Load(a, end, x, peepi);

        const double startVolume = At(a).volumeMl;
        const double vi = At(x - 1).volumeMl - startVolume;
        ASSERT_GT(startVolume, 20.0);
        const double elastic = (std::pow(startVolume + vi, 2) - std::pow(startVolume, 2)) / (2000 * p.compliance);
        EXPECT_NEAR(campbell.GetWobElast(), elastic, 0.04 * elastic);
        EXPECT_NEAR(campbell.GetWobPeepi(), vi / 1000 * startVolume / p.compliance, 0.05 * campbell.GetWobPeepi());

        const double flowA = At(a).flowLpm / 60;
        const double resistive = Work(a, x - 1, [&](const LungSample& s) { return p.resistance * (s.flowLpm / 60 - flowA); });
        EXPECT_NEAR(campbell.GetWobInsp(), resistive, 0.05 * resistive + 0.005);
        const double braking = -Work(x - 1, end - 1, [](const LungSample& s) { return s.pmusCm; });
        EXPECT_GT(braking, 0.01);
        EXPECT_NEAR(campbell.GetWobElastNeg(), braking, 0.05 * braking + 0.005);
        EXPECT_NEAR(campbell.GetWobEspAct(), 0.0, 0.005);
        EXPECT_GT(campbell.GetWobEsp(), 0.0);
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

} // namespace
