/*
 * Tests for SyntheticLung, which turns SyntheticLungParams into a sampled recording at 256 samples
 * per second and keeps true values for each breath. The tests compare the samples with closed-form
 * physics: volume as the running sum of flow, the equation of motion for Paw in volume control,
 * the passive emptying that leaves intrinsic PEEP, muscle pressure in Pes and Pga, and flow
 * cycling in pressure support. Other tests cover airway holds, the rotating message slots with the
 * delayed monitor phase, per-device integer scales, the capnogram, and identical output for
 * identical parameters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tools/sim/SyntheticLung.h"

namespace {

using Mode = SyntheticLungParams::Mode;
using Kind = LungManoeuvre::Kind;

// Millilitres moved in one sample at 1 l/min: 1000 ml / 60 s / 256 samples per second, about
// 0.0651 ml.
constexpr double kMlPerSampleAtOneLpm = 1000.0 / 60.0 / 256.0;

// Volume-control settings shared by several tests: R 12, C 40, PEEP 6, VT 450. Every other
// parameter keeps its default.
SyntheticLungParams VolumeControl()
{
    SyntheticLungParams p;
    p.mode = Mode::VolumeControl;
    p.resistance = 12;
    p.compliance = 40;
    p.peep = 6;
    p.tidalVolume = 450;
    return p;
}

TEST(SyntheticLung, VolumeIsTheRunningSumOfFlowAndTheCounterWraps)
{
    auto p = VolumeControl();
    p.volumeOffset = 32600; // the first inspiration crosses the 16-bit wrap
    SyntheticLung lung(p);
    const auto s = lung.Generate(20);
    double v = s[0].volumeMl;
    // Rebuilds the volume by adding each sample's flow times the per-sample factor, then compares
    // the sum with the next sample's volumeMl.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        v += s[i].flowLpm * kMlPerSampleAtOneLpm;
        ASSERT_NEAR(s[i + 1].volumeMl, v, 1e-6) << i;
        // The integer counter is the offset plus the volume, truncated and cut to 16 bits. For
        // example, 32600 + 200.4 truncates to 32800, which reads as -32736 as an int16_t.
        const long counter = std::lround(std::trunc(p.volumeOffset + s[i + 1].volumeMl));
        ASSERT_EQ(static_cast<int16_t>(counter & 0xFFFF), s[i + 1].volume) << i;
    }
    // At least one negative counter proves that the wrap really happened within the run.
    bool wrapped = false;
    for (const auto& x : s)
        wrapped = wrapped || x.volume < 0;
    EXPECT_TRUE(wrapped);
}

TEST(SyntheticLung, VolumeControlPressuresFollowTheEquationOfMotion)
{
    const auto p = VolumeControl();
    SyntheticLung lung(p);
    const auto s = lung.Generate(30);
    ASSERT_GE(lung.Breaths().size(), 5u);
    for (const auto& b : lung.Breaths()) {
        for (unsigned i = b.start; i < b.endOfInspiration; ++i) {
            // Paw = PEEP + V/C + R·flow/60 must hold exactly at every inspiratory sample; dividing
            // by 60 turns l/min into l/s.
            const double expected = p.peep + s[i].volumeMl / p.compliance + p.resistance * s[i].flowLpm / 60.0;
            ASSERT_NEAR(s[i].pawCm, expected, 1e-9);
            ASSERT_TRUE(s[i].inspiration);
        }
        // In steady state each breath's truth has inspired and expired volumes equal to VT, a
        // plateau VT/C above total PEEP, and a driving pressure that includes PEEPi.
        EXPECT_NEAR(b.vti, p.tidalVolume, 1e-6);
        EXPECT_NEAR(b.vte, p.tidalVolume, 1e-6); // steady state
        EXPECT_NEAR(b.pplat, b.peepTotal + p.tidalVolume / p.compliance, 1e-6);
        EXPECT_NEAR(b.drivingPressure, p.tidalVolume / p.compliance + b.peepi, 1e-6);
        // the peak comes at the last flow sample, one sample's volume short of the plateau
        const double lastStep = b.pif * kMlPerSampleAtOneLpm / p.compliance;
        // The peak is the plateau minus one sample's elastic step at the peak flow, plus the
        // resistive term R·pif/60.
        EXPECT_NEAR(b.pip, b.pplat - lastStep + p.resistance * b.pif / 60.0, 1e-6);
        // Counted in samples, the pause starts pauseSeconds before the end of Ti, to within one
        // sample.
        EXPECT_NEAR(b.pauseStart - b.start, 256 * (b.ti - p.pauseSeconds), 1.0);
        // Ti + Te is the 4 s cycle of the default rate of 15 per minute, to within one sample.
        EXPECT_NEAR(b.ti + b.te, 4.0, 1.0 / 256);
        // The first sample after inspiration is already expiratory, with negative flow.
        EXPECT_FALSE(s[b.endOfInspiration].inspiration);
        EXPECT_LT(s[b.endOfInspiration].flowLpm, 0);
    }
    // Ptransp at the plateau rests on the lung compliance alone.
    const auto& b = lung.Breaths()[2];
    // Checked on the third breath: plei − plee equals VT over the lung compliance reported by the
    // simulator.
    EXPECT_NEAR(b.plei - b.plee, p.tidalVolume / lung.LungCompliance(), 0.05);
}

TEST(SyntheticLung, ShortExpirationLeavesIntrinsicPeep)
{
    auto p = VolumeControl();
    p.rate = 30;
    p.resistance = 25;
    p.pauseSeconds = 0;
    SyntheticLung lung(p);
    lung.Generate(20);
    // Passive expiration over nExp samples: Vee = (Vee + VT) a^nExp.
    const double a = 1 - 1000.0 / 256 / (p.compliance * p.resistance);
    // At 30 per minute a breath lasts 512 samples; the exponent uses 512 − 171 = 341 expiratory
    // samples.
    const double e = std::pow(a, 512 - 171);
    // Solving Vee = (Vee + VT)·e gives Vee = VT·e/(1 − e); dividing by C turns the trapped volume
    // into PEEPi.
    const double peepi = p.tidalVolume * e / (1 - e) / p.compliance;
    ASSERT_GT(peepi, 1.0);
    for (const auto& b : lung.Breaths()) {
        EXPECT_NEAR(b.peepi, peepi, 1e-6);
        // With no pause there is no plateau to read, so pplat is NaN on every breath.
        EXPECT_TRUE(std::isnan(b.pplat));
    }

    auto q = VolumeControl();
    // Asking for an intrinsic PEEP of 4 makes the simulator pick a nonzero expiratory valve
    // resistance that yields 4 by the last breath.
    q.intrinsicPeep = 4;
    SyntheticLung narrowed(q);
    narrowed.Generate(20);
    EXPECT_GT(narrowed.ExpiratoryValveResistance(), 0);
    EXPECT_NEAR(narrowed.Breaths().back().peepi, 4.0, 1e-6);
}

TEST(SyntheticLung, SpontaneousEffortsShowInPesAndPga)
{
    SyntheticLungParams p;
    p.mode = Mode::Spontaneous;
    p.muscleAmplitude = 8;
    p.expiratoryValveResistance = 15; // slow expiration: efforts start before flow stops
    p.rate = 24;
    SyntheticLung lung(p);
    const auto s = lung.Generate(30);
    ASSERT_GE(lung.Breaths().size(), 5u);
    const auto& b = lung.Breaths()[3];
    // In spontaneous mode Paw stays at PEEP throughout inspiration. Pes is its baseline plus
    // chest-wall recoil minus muscle pressure, and Pga − Pes adds 1.5 times the muscle pressure.
    for (unsigned i = b.start; i < b.endOfInspiration; ++i) {
        ASSERT_NEAR(s[i].pawCm, p.peep, 1e-9);
        ASSERT_NEAR(s[i].pesCm, p.pesBaseline + s[i].volumeMl / p.chestWallCompliance - s[i].pmusCm, 1e-9);
        ASSERT_NEAR(s[i].pgaCm - s[i].pesCm, p.pgaBaseline - p.pesBaseline + 1.5 * s[i].pmusCm
                                                 - s[i].volumeMl / p.chestWallCompliance, 1e-9);
    }
    EXPECT_GT(b.peepi, 0.5);
    EXPECT_GT(b.start, b.effortStart); // the effort first has to overcome PEEPi
    // Dynamic PEEPi is the fall in Pes from the start of the effort to the start of flow; the
    // swing must be larger than that.
    EXPECT_NEAR(b.peepiDyn, s[b.effortStart].pesCm - s[b.start].pesCm, 1e-9);
    EXPECT_GT(b.pesSwing, b.peepiDyn);
    EXPECT_GT(b.vti, 100);
}

TEST(SyntheticLung, PressureSupportCyclesOffOnFlow)
{
    SyntheticLungParams p;
    p.mode = Mode::PressureSupport;
    p.pressureSupport = 12;
    SyntheticLung lung(p);
    const auto s = lung.Generate(20);
    const auto& b = lung.Breaths()[1];
    // Pressure support opens at PEEP plus the support level. It cycles off on the sample where
    // flow has fallen to between 25 and 30 percent of peak flow.
    EXPECT_NEAR(s[b.start].pawCm, p.peep + p.pressureSupport, 1e-9);
    EXPECT_LT(s[b.endOfInspiration - 1].flowLpm, 0.3 * b.pif);
    EXPECT_GE(s[b.endOfInspiration - 1].flowLpm, 0.25 * b.pif);
    EXPECT_NEAR(b.vti, b.vte, 1.0);
}

TEST(SyntheticLung, HoldsCloseTheAirway)
{
    SyntheticLungParams p;
    p.mode = Mode::Spontaneous;
    p.muscleAmplitude = 10;
    // An inspiratory hold of 2.5 s on breath 1 and an expiratory hold of 3 s on breath 3.
    p.manoeuvres = {{Kind::InspiratoryHold, 1, 2.5}, {Kind::ExpiratoryHold, 3, 3.0}};
    SyntheticLung lung(p);
    const auto s = lung.Generate(40);
    ASSERT_GE(lung.Breaths().size(), 5u);

    const auto& held = lung.Breaths()[1];
    // 2.5 s at 256 samples per second is 640 samples, all with zero flow and with a plateau
    // recorded.
    EXPECT_NEAR(held.endOfInspiration - held.pauseStart, 640, 1);
    for (unsigned i = held.pauseStart; i < held.endOfInspiration; ++i)
        ASSERT_EQ(s[i].flowLpm, 0);
    EXPECT_FALSE(std::isnan(held.pplat));

    const auto& occluded = lung.Breaths()[3];
    ASSERT_GT(occluded.expiratoryHoldStart, 0u);
    const unsigned h = occluded.expiratoryHoldStart;
    // 3 s is 768 samples. Throughout the occluded expiration Paw moves exactly with Pes, and the
    // muscle effort pulls Paw more than 5 below its starting value.
    EXPECT_GE(occluded.end, h + 768);
    double lowest = s[h].pawCm;
    for (unsigned i = h; i < h + 768; ++i) {
        ASSERT_EQ(s[i].flowLpm, 0);
        ASSERT_NEAR(s[i].pawCm - s[h].pawCm, s[i].pesCm - s[h].pesCm, 1e-9); // dPes/dPaw = 1
        lowest = std::min(lowest, s[i].pawCm);
    }
    EXPECT_LT(lowest, s[h].pawCm - 5); // an occluded effort
    EXPECT_GT(occluded.te, 3.0);
}

TEST(SyntheticLung, SlotsRotateAndCarryTheDelayedPhase)
{
    auto p = VolumeControl();
    // With deviceType 8, the first message (id 1) carries that type as its value.
    p.deviceType = 8;
    SyntheticLung lung(p);
    const auto s = lung.Generate(20);
    EXPECT_EQ(s[0].messageId, 1);
    EXPECT_EQ(s[0].messageValue, 8);
    for (size_t i = 0; i < s.size(); ++i) {
        // Message ids run through 0 to 26 with the sample index, offset by one. The monitor phase
        // repeats the inspiration flag 18 samples late, and message 26 carries that phase.
        ASSERT_EQ(s[i].messageId, static_cast<int>((i + 1) % 27));
        if (i >= 18) {
            ASSERT_EQ(s[i].monitorPhase, s[i - 18].inspiration ? 1 : 0);
        }
        if (s[i].messageId == 26) {
            ASSERT_EQ(s[i].messageValue, s[i].monitorPhase);
        }
    }
    // Slot 5 holds the rate, 15 by default, and slot 18 holds the inspired volume.
    EXPECT_EQ(lung.Slots()[5], 15);   // RR
    EXPECT_NEAR(lung.Slots()[18], 450, 1); // VTi
}

TEST(SyntheticLung, CountsUseTheDeviceScales)
{
    struct Case
    {
        int type;
        double flowScale, pressureScale;
    };
    // Each device type has its own flow and pressure scales; counts are the physical value times
    // the scale, truncated toward zero. For example, type 3 turns 0.9 cmH2O into trunc(7.2) = 7.
    // CO2 uses 100 for every type.
    for (const Case c : {Case{1, 2, 2}, Case{3, 2, 8}, Case{6, 16, 8}, Case{8, 64, 16}, Case{9, 16, 16}}) {
        auto p = VolumeControl();
        p.deviceType = c.type;
        SyntheticLung lung(p);
        for (const auto& x : lung.Generate(5)) {
            ASSERT_EQ(x.flow, static_cast<int>(std::trunc(x.flowLpm * c.flowScale))) << c.type;
            ASSERT_EQ(x.paw, static_cast<int>(std::trunc(x.pawCm * c.pressureScale))) << c.type;
            ASSERT_EQ(x.pes, static_cast<int>(std::trunc(x.pesCm * c.pressureScale))) << c.type;
            ASSERT_EQ(x.co2, static_cast<int>(std::trunc(x.co2Value * 100))) << c.type;
        }
    }
}

TEST(SyntheticLung, CapnogramRisesAfterTheDeadSpace)
{
    const auto p = VolumeControl();
    SyntheticLung lung(p);
    const auto s = lung.Generate(12);
    const auto& b = lung.Breaths()[1];
    // Ten samples into inspiration the capnogram still reads zero.
    EXPECT_EQ(s[b.start + 10].co2Value, 0);
    double expired = 0;
    // Expired volume grows by minus the flow times the per-sample factor. CO2 must stay at zero
    // until 0.6 of the dead space has left, and must reach the alveolar value once 1.4 of it has.
    for (unsigned i = b.endOfInspiration; i < b.end; ++i) {
        if (expired < 0.6 * p.deadSpace) {
            ASSERT_EQ(s[i].co2Value, 0) << i;
        }
        if (expired > 1.4 * p.deadSpace) {
            ASSERT_GE(s[i].co2Value, p.alveolarCo2) << i;
        }
        expired -= s[i].flowLpm * kMlPerSampleAtOneLpm;
    }
    // End-tidal CO2 is the alveolar value plus the slope times the alveolar part of VT, in litres.
    EXPECT_NEAR(b.etco2, p.alveolarCo2 + p.co2Slope * (p.tidalVolume - p.deadSpace) / 1000, 0.05);
}

TEST(SyntheticLung, IsDeterministic)
{
    SyntheticLungParams p;
    p.mode = Mode::Spontaneous;
    p.muscleAmplitude = 6;
    // Two lungs with the same parameters must give identical flow, Paw and volume counts sample by
    // sample.
    SyntheticLung a(p), b(p);
    const auto x = a.Generate(10), y = b.Generate(10);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE(x[i].flow == y[i].flow && x[i].paw == y[i].paw && x[i].volume == y[i].volume);
}

} // namespace
