/*
 * Records SyntheticLung runs into a StudyData through RecordLung and checks that the TBreath
 * values derived from the signals match the simulator's true values for each breath. LungBreaths
 * holds the lung, the study and the study's breaths in list order, so breaths[i] lines up with
 * lung.Breaths()[i]. The loops leave out breath 0. Positions differ by one between the two sides,
 * which is why every position comparison adds 1.
 */
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "tests/fixtures/LungStudy.h"
#include "tools/sim/SyntheticLung.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Mode = SyntheticLungParams::Mode;

// The lung's recording with its breaths in order (sample k at absolute index k + 1).
class LungBreaths
{
public:
    LungBreaths(const SyntheticLungParams& params, double seconds) : lung(params)
    {
        // RecordLung fills the study's signals and breaths for the given number of seconds; the
        // loop then collects the breaths by walking the list from its first element.
        RecordLung(lung, study, seconds);
        for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
            breaths.push_back(b);
    }

    SyntheticLung lung;
    StudyData study;
    std::vector<TBreath*> breaths;
};

TEST(BreathLung, VolumeControlRecoversTheModel)
{
    SyntheticLungParams p; // R 10, C 50, Ccw 200, PEEP 5, VT 500, 15/min, pause 0.3 s
    LungBreaths run(p, 30);
    ASSERT_GE(run.breaths.size(), 5u);
    for (size_t i = 1; i < run.breaths.size(); ++i) {
        SCOPED_TRACE(i);
        const TBreath& b = *run.breaths[i];
        const LungBreathTruth& t = run.lung.Breaths()[i];
        EXPECT_NEAR(b.GetVTi(), p.tidalVolume, 2.0);
        EXPECT_NEAR(b.GetRR(), p.rate, 0.05);
        EXPECT_NEAR(b.GetPEEP(), p.peep, 0.1);
        EXPECT_NEAR(b.GetDrivingPaw(), p.tidalVolume / p.compliance, 0.2);
        // Static compliance, lung compliance and dynamic compliance must each match within 2
        // percent.
        EXPECT_NEAR(b.GetCstat(), p.compliance, 0.02 * p.compliance);
        EXPECT_NEAR(b.GetCL(), run.lung.LungCompliance(), 0.02 * run.lung.LungCompliance());
        EXPECT_NEAR(b.GetCdyn(), t.vti / (t.pip - t.peep), 0.02 * b.GetCdyn());
        // Raw is given per l/min, so the model's R is divided by 60, with a tolerance of 3
        // percent.
        EXPECT_NEAR(b.GetRaw(), p.resistance / 60.0, 0.03 * p.resistance / 60.0); // per l/min
        // Lung sample k is study sample k + 1, so the true end of inspiration is shifted by one,
        // with a tolerance of two samples.
        EXPECT_NEAR(b.GetEndOfInspiration(), t.endOfInspiration + 1, 2.0);
        // Volume control with full emptying leaves no dynamic PEEPi, and the 0.3 s pause is not a
        // long pause.
        EXPECT_FLOAT_EQ(b.GetPEEPiDyn(), 0.0f);
        EXPECT_FALSE(b.IsInspiratoryLongPause());
    }
}

// Efforts against a lung that has not emptied: Pes falls before any inspiratory flow.
TEST(BreathLung, SpontaneousEffortGivesDynamicIntrinsicPeep)
{
    SyntheticLungParams p;
    p.mode = Mode::Spontaneous;
    p.muscleAmplitude = 10.0;
    p.rate = 20.0;
    // The high expiratory valve resistance keeps the lung from emptying, so every effort starts
    // against PEEPi greater than 1.
    p.expiratoryValveResistance = 60.0;
    LungBreaths run(p, 30);
    ASSERT_GE(run.breaths.size(), 5u);
    for (size_t i = 1; i < run.breaths.size(); ++i) {
        SCOPED_TRACE(i);
        const TBreath& b = *run.breaths[i];
        const LungBreathTruth& t = run.lung.Breaths()[i];
        ASSERT_GT(t.peepiDyn, 1.0);
        // The Pes onset found in the signals is compared with the true effort start plus one
        // sample. The PEEPiDyn and swing derived from it must match within 0.15, and without a
        // pause there is no plateau.
        EXPECT_NEAR(b.GetPesOnset(), t.effortStart + 1, 2.0);
        EXPECT_NEAR(b.GetPEEPiDyn(), t.peepiDyn, 0.15);
        EXPECT_NEAR(b.GetPesSwing(), t.pesSwing, 0.15);
        EXPECT_TRUE(std::isnan(b.GetPplat()));
    }
}

TEST(BreathLung, InspiratoryHoldIsALongPause)
{
    SyntheticLungParams p;
    // A 3 s inspiratory hold on breath 2 turns it into a long pause. Breath 5 finds it both as the
    // latest and as the previous one, and its plateau matches the true value.
    p.manoeuvres.push_back({LungManoeuvre::Kind::InspiratoryHold, 2, 3.0});
    LungBreaths run(p, 40);
    ASSERT_GE(run.breaths.size(), 6u);
    TBreath* hold = run.breaths[2];
    EXPECT_TRUE(hold->IsInspiratoryLongPause());
    EXPECT_FALSE(run.breaths[1]->IsInspiratoryLongPause());
    EXPECT_EQ(run.breaths[5]->LatestInspiratoryLongPause(), hold);
    EXPECT_EQ(run.breaths[5]->PreviousInspiratoryLongPause(), hold);
    EXPECT_NEAR(hold->GetPplat(), run.lung.Breaths()[2].pplat, 0.1);
}

} // namespace
