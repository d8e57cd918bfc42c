/*
 * Tests TBreath's measurements on hand-built square waves whose answers can be worked out by hand.
 * BreathTest sets both gains to 10 counts per unit and gathers Sample values in a vector where
 * element i is absolute sample i. Load pushes them into the live signals, and breaths are made
 * afterwards with Add, or on the stack when they must stay out of the list. Each test shapes flow
 * with Append and Square, sets any pressure or CO2 channel, calls Load, and only then creates
 * breaths.
 */
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kG = 10; // flow counts per l/min
constexpr int kP = 10; // pressure counts per cmH2O
// Inspiratory flow of 5 l/min, which is 50 counts.
constexpr int kInFlow = 5 * kG;

// Hand-made signals, indexed like the study's channels: element i is absolute sample i.
struct Sample
{
    int flow = 0;
    int paw = 0;
    int pes = 0;
    int ptransp = 0;
    int co2 = 0;
};

class BreathTest : public ::testing::Test
{
protected:
    BreathTest()
    {
        study.SetFlowGain(kG);
        study.SetPressureGain(kP);
    }
    // The CO2 scale is set through a static call on TBreath, so it is set back to 0 after each
    // test. Otherwise EtCO2 would be computed in later tests.
    ~BreathTest() override { TBreath::SetCO2Scale(0.0); }

    void Append(int n, int flow)
    {
        for (int i = 0; i < n; ++i) {
            Sample s;
            s.flow = flow;
            samples.push_back(s);
        }
    }

    // Inspiratory flow, a quiet spell, then expiratory flow; returns the start index.
    uint32_t Square(int insp, int quiet, int exp)
    {
        // For example, Square(100, 0, 200) returns s, and the next breath starts at s + 300.
        const auto start = static_cast<uint32_t>(samples.size());
        Append(insp, kInFlow);
        Append(quiet, 0);
        Append(exp, -kInFlow);
        return start;
    }

    // The index the next appended sample will get, used as a breath start or as the end of the
    // last breath.
    uint32_t Next() const { return static_cast<uint32_t>(samples.size()); }

    // Pushes everything into the study; the raw volume integrates the flow (1 ml per count/10).
    void Load()
    {
        Append(2, 0); // the newest sample is not readable by index
        int volume = 0;
        // Sample 0 is never pushed. Sample i is pushed with the volume summed from the flows of
        // the samples before it, so 50 counts of flow add 5 ml per sample.
        for (size_t i = 1; i < samples.size(); ++i) {
            volume += samples[i - 1].flow / kG;
            const Sample& s = samples[i];
            study.GetLiveSignals()->PushSamples(s.flow, volume, volume, s.paw, s.pes, s.ptransp, 0, 0, s.co2);
            rawVolume.push_back(volume);
        }
    }
    // Raw volume at absolute sample i. rawVolume is shifted by one because pushing starts at
    // sample 1, and sample 0 reads 0.
    int RawVolume(uint32_t i) const { return i == 0 ? 0 : rawVolume[i - 1]; }

    TBreath* Add(uint32_t start, uint32_t end)
    {
        // Each breath gets the next number and the current last breath as its predecessor; the
        // study then holds it.
        auto* b = new TBreath(&study, start, end, number++, nullptr, study.GetLastBreath());
        study.AppendBreath(b);
        return b;
    }

    StudyData study;
    // Starts with one empty sample so that the first appended sample is absolute index 1.
    std::vector<Sample> samples{Sample{}};
    std::vector<int> rawVolume;
    int number = 0;
};

using Getter = float (TBreath::*)() const;

TEST_F(BreathTest, EndNotAfterStartComputesNothing)
{
    const uint32_t s = Square(100, 0, 200);
    Load();
    // When end equals start, every getter in the list reads NaN and the end of inspiration is 0.
    TBreath* b = Add(s, s);
    for (Getter g : {&TBreath::GetTi, &TBreath::GetTtot, &TBreath::GetVT, &TBreath::GetPEEP, &TBreath::GetMAP,
                     &TBreath::GetRR, &TBreath::GetPEEPiDyn, &TBreath::GetCdyn, &TBreath::GetTeMedian})
        EXPECT_TRUE(std::isnan((b->*g)()));
    EXPECT_EQ(b->GetEndOfInspiration(), 0u);
}

// The end of inspiration steps back over the expiratory samples to the last one that is not.
TEST_F(BreathTest, SquareWavePhases)
{
    struct Case
    {
        int quiet;
        uint32_t endOffset;
        uint32_t pauseOffset;
    };
    // The end offsets 99, 139 and 179 are one less than inspiration plus the quiet spell. 40 quiet
    // samples give no pause, while 80 give one starting 101 samples in.
    for (const Case& c : {Case{0, 99, 0}, Case{40, 139, 0}, Case{80, 179, 101}}) {
        SCOPED_TRACE(c.quiet);
        samples.assign(1, Sample{});
        Append(10, 0);
        const uint32_t s = Square(100, c.quiet, 200);
        const uint32_t t = Next();
        // Each case resets the study and the sample vector so that nothing from the previous case
        // remains in the buffers.
        study.ResetSignals(0);
        rawVolume.clear();
        for (uint32_t i = 0; i < samples.size(); ++i)
            samples[i].paw = static_cast<int>(i);
        Load();
        // Built on the stack with no predecessor, so it never enters the study's list.
        TBreath b(&study, s, t, 0, nullptr, nullptr);
        EXPECT_EQ(b.GetEndOfInspiration(), s + c.endOffset);
        EXPECT_EQ(b.GetPauseStart(), c.pauseOffset ? s + c.pauseOffset : 0u);
        // Ti is the end offset at 256 samples per second, for example 99/256 s; Te is the rest up
        // to t.
        EXPECT_FLOAT_EQ(b.GetTi(), c.endOffset / 256.0f);
        EXPECT_FLOAT_EQ(b.GetTe(), (t - s - c.endOffset) / 256.0f);
        EXPECT_FLOAT_EQ(b.GetVTi(), static_cast<float>(RawVolume(s + c.endOffset) - RawVolume(s)));
        if (c.pauseOffset) {
            // Plateau read 26 samples before the end of inspiration (Paw equals the index here).
            EXPECT_FLOAT_EQ(b.GetPplat(), (s + c.endOffset - 26) / float(kP));
            EXPECT_FLOAT_EQ(b.GetDrivingPaw(), b.GetPplat() - b.GetPEEP());
        } else {
            EXPECT_TRUE(std::isnan(b.GetPplat()));
            EXPECT_TRUE(std::isnan(b.GetDrivingPaw()));
            EXPECT_TRUE(std::isnan(b.GetCstat()));
        }
        EXPECT_FALSE(b.IsInspiratoryLongPause());
    }
}

TEST_F(BreathTest, InspiratoryLongPauseNeedsTwoSecondsOfPause)
{
    // The pause runs from two samples after inspiratory flow stops to the last quiet sample.
    const uint32_t s1 = Square(100, 513, 200);
    const uint32_t s2 = Square(100, 514, 200);
    const uint32_t t = Next();
    Load();
    TBreath* shorter = Add(s1, s2);
    TBreath* longer = Add(s2, t);
    EXPECT_FLOAT_EQ(shorter->GetPauseLength(), 511 / 256.0f);
    EXPECT_FALSE(shorter->IsInspiratoryLongPause());
    EXPECT_TRUE(longer->IsInspiratoryLongPause());
    // Looking back, only the long-pause breath itself finds the pause; the earlier breath reaches
    // it only by looking forward.
    EXPECT_EQ(longer->LatestInspiratoryLongPause(), longer);
    EXPECT_EQ(shorter->NextInspiratoryLongPause(), longer);
    EXPECT_EQ(longer->PreviousInspiratoryLongPause(), nullptr);
    EXPECT_EQ(shorter->LatestInspiratoryLongPause(), nullptr);
}

TEST_F(BreathTest, PeepPointIs77SamplesBeforeStart)
{
    // After 50 quiet samples, early starts at 51 and late at 351. For late, 351 − 77 = 274, where
    // Paw is 70 counts, or 7 cmH2O.
    Append(50, 0);
    const uint32_t early = Square(100, 0, 200);
    const uint32_t late = Square(100, 0, 200);
    const uint32_t t = Next();
    for (Sample& s : samples)
        s.paw = 70;
    Load();
    // Sample 0 is never written by the buffers, so the early breath reads 0 there.
    EXPECT_FLOAT_EQ(Add(early, late)->GetPEEP(), 0.0f);
    EXPECT_FLOAT_EQ(Add(late, t)->GetPEEP(), 7.0f);
}

TEST_F(BreathTest, VTAveragesUpToFiveBreaths)
{
    std::vector<uint32_t> starts;
    for (int i = 0; i < 6; ++i)
        starts.push_back(Square(60 + 20 * i, 0, 300));
    starts.push_back(Next());
    Load();
    std::vector<TBreath*> b;
    for (int i = 0; i < 6; ++i)
        b.push_back(Add(starts[i], starts[i + 1]));
    // A breath's own volume is the mean of VTi and VTe. GetVT averages this over the breath and up
    // to four before it, so b[0] averages only itself and b[5] leaves out b[0].
    auto own = [](const TBreath* x) { return (x->GetVTi() + x->GetVTe()) / 2.0f; };
    EXPECT_FLOAT_EQ(b[0]->GetVT(), own(b[0]));
    float sum = 0.0f;
    for (int i = 1; i < 6; ++i)
        sum += own(b[i]);
    EXPECT_FLOAT_EQ(b[5]->GetVT(), sum / 5.0f);
    // Minute volume is VT times RR, divided by 1000 to give litres.
    EXPECT_FLOAT_EQ(b[5]->GetMV(), b[5]->GetVT() * b[5]->GetRR() / 1000.0f);
}

TEST_F(BreathTest, UncomputedBreathLowersRR)
{
    const uint32_t s1 = Square(100, 0, 412); // 2 s
    const uint32_t s2 = Square(100, 0, 156); // 1 s
    const uint32_t t = Next();
    Load();
    Add(s1, s2);
    Add(s2, s2); // never computed: no total time
    TBreath* b = Add(s2, t);
    // The uncomputed breath counts only in the divisor: (60/1 + 60/2)/3 = 30 per minute.
    EXPECT_FLOAT_EQ(b->GetRR(), (60.0f / 1.0f + 60.0f / 2.0f) / 3.0f);
}

TEST_F(BreathTest, InspiratoryToExpiratoryRatio)
{
    // Each breath lasts 768 samples. The end of inspiration at offset 256 gives Ti = 1 s and Te =
    // 512/256 = 2 s, and the reverse holds for the second breath.
    const uint32_t s1 = Square(257, 0, 511); // Ti 1 s, Te 2 s
    const uint32_t s2 = Square(513, 0, 255); // Ti 2 s, Te 1 s
    const uint32_t t = Next();
    Load();
    TBreath* a = Add(s1, s2);
    TBreath* b = Add(s2, t);
    EXPECT_FLOAT_EQ(a->GetTi(), 1.0f);
    EXPECT_FLOAT_EQ(a->GetTe(), 2.0f);
    // The ratio is signed: −Te/Ti (−2) when expiration is longer, Ti/Te (2) when inspiration is
    // longer. Ti/Ttot is 1/3.
    EXPECT_FLOAT_EQ(a->GetIE(), -2.0f);
    EXPECT_FLOAT_EQ(b->GetIE(), 2.0f);
    EXPECT_FLOAT_EQ(a->GetTiTtot(), 1.0f / 3.0f);
}

TEST_F(BreathTest, ExpiratoryTimeStatistics)
{
    std::vector<uint32_t> starts;
    for (int te : {1, 2, 3, 4})
        starts.push_back(Square(100, 0, 256 * te - 1));
    starts.push_back(Next());
    Load();
    std::vector<TBreath*> b;
    for (int i = 0; i < 4; ++i)
        b.push_back(Add(starts[i], starts[i + 1]));
    EXPECT_FLOAT_EQ(b[0]->GetTe(), 1.0f);
    // One breath alone has no spread and is not flagged as a long expiratory pause.
    EXPECT_TRUE(std::isnan(b[0]->GetTeSpread()));
    EXPECT_FALSE(b[0]->IsExpiratoryLongPause());
    // Over Te values of 1, 2, 3 and 4 s the median is 2.5 and the spread reads 2.
    EXPECT_FLOAT_EQ(b[3]->GetTeMedian(), 2.5f);
    EXPECT_FLOAT_EQ(b[3]->GetTeSpread(), 2.0f);
}

TEST_F(BreathTest, ExpiratoryLongPauseStandsOutOfSteadyBreathing)
{
    std::vector<uint32_t> starts;
    for (int te : {1, 1, 1, 1, 1, 1, 4, 1})
        starts.push_back(Square(100, 0, 256 * te - 1));
    starts.push_back(Next());
    Load();
    std::vector<TBreath*> b;
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        b.push_back(Add(starts[i], starts[i + 1]));
    // b[6], with a 4 s expiration after six of 1 s, reads a spread of 0 and is flagged as a long
    // pause. The 1 s breath after it is not flagged, but finds b[6] looking back.
    EXPECT_FLOAT_EQ(b[6]->GetTeSpread(), 0.0f);
    EXPECT_TRUE(b[6]->IsExpiratoryLongPause());
    EXPECT_FALSE(b[7]->IsExpiratoryLongPause());
    EXPECT_EQ(b[7]->LatestExpiratoryLongPause(), b[6]);
    EXPECT_EQ(b[7]->PreviousExpiratoryLongPause(), b[6]);
    EXPECT_EQ(b[0]->NextExpiratoryLongPause(), b[6]);
    EXPECT_EQ(b[5]->LatestExpiratoryLongPause(), nullptr);
}

TEST_F(BreathTest, SpO2OutsidePercentRangeIsNotComputed)
{
    const uint32_t s = Square(100, 0, 200);
    Load();
    // Values above 100, below 0, and NaN are all stored as not computed.
    TBreath* b = Add(s, Next() - 2);
    for (float v : {101.0f, -1.0f, std::nanf("")}) {
        b->SetSpO2(v);
        EXPECT_TRUE(std::isnan(b->GetSpO2())) << v;
    }
    b->SetSpO2(97.0f);
    EXPECT_FLOAT_EQ(b->GetSpO2(), 97.0f);
}

TEST_F(BreathTest, FlatPesGivesNoIntrinsicPeepAndNoSwing)
{
    // With Pes flat at 55 counts, the onset falls back to the breath start, and PEEPiDyn and the
    // swing are both zero.
    Append(200, 0);
    const uint32_t s = Square(100, 0, 200);
    const uint32_t t = Next();
    for (Sample& x : samples)
        x.pes = 55;
    Load();
    TBreath* b = Add(s, t);
    EXPECT_EQ(b->GetPesOnset(), s);
    EXPECT_FLOAT_EQ(b->GetPEEPiDyn(), 0.0f);
    EXPECT_FLOAT_EQ(b->GetPesSwing(), 0.0f);
}

// Pes flat at 100, falling one count per sample from the knee on for 80 samples.
TEST_F(BreathTest, PesKneeBeforeStartGivesIntrinsicPeep)
{
    struct Case
    {
        int kneeOffset;
        float peepi;
    };
    for (const Case& c : {Case{-20, 2.0f}, Case{10, 0.0f}}) {
        SCOPED_TRACE(c.kneeOffset);
        samples.assign(1, Sample{});
        rawVolume.clear();
        study.ResetSignals(0);
        Append(300, 0);
        const uint32_t s = Square(100, 0, 200);
        const uint32_t t = Next();
        // The knee is 20 samples before the start or 10 after. Pes starts at 100 counts and loses
        // 80 counts in all, an 8 cmH2O swing.
        const int64_t knee = int64_t{s} + c.kneeOffset;
        for (uint32_t i = 0; i < samples.size(); ++i) {
            // The fall is 0 before the knee, then one count per sample, capped at 80.
            const int64_t fall = std::clamp<int64_t>(int64_t{i} - knee, 0, 80);
            samples[i].pes = static_cast<int>(100 - fall);
        }
        Load();
        TBreath b(&study, s, t, 0, nullptr, nullptr);
        // A knee after the start is not an onset: the start stands in for it.
        EXPECT_EQ(b.GetPesOnset(), c.kneeOffset < 0 ? static_cast<uint32_t>(knee) : s);
        // A knee 20 samples early means Pes has fallen 20 counts, or 2 cmH2O, by the start; a knee
        // after the start gives 0.
        EXPECT_FLOAT_EQ(b.GetPEEPiDyn(), c.peepi);
        EXPECT_FLOAT_EQ(b.GetPesSwing(), 8.0f);
    }
}

// Flow that never turns expiratory: nothing that depends on the end of inspiration is computed.
TEST_F(BreathTest, BreathWithoutExpirationLeavesDependentValuesNotComputed)
{
    Append(100, 0);
    // s1 is 101. Three hundred samples of inspiratory flow follow, and the flow never turns
    // expiratory before s2.
    const uint32_t s1 = Next();
    Append(300, kInFlow);
    const uint32_t s2 = Square(100, 0, 200);
    const uint32_t t = Next();
    for (Sample& x : samples)
        x.paw = 60;
    samples[5].paw = 900; // would be a PEP if the scan started at sample 0
    Load();
    TBreath* open = Add(s1, s2);
    EXPECT_EQ(open->GetEndOfInspiration(), 0u);
    for (Getter g : {&TBreath::GetTi, &TBreath::GetTe, &TBreath::GetVTi, &TBreath::GetVTe, &TBreath::GetPIP,
                     &TBreath::GetPIF, &TBreath::GetNIP, &TBreath::GetPEP, &TBreath::GetPEF, &TBreath::GetPLei,
                     &TBreath::GetPesSwing, &TBreath::GetVT, &TBreath::GetCdyn, &TBreath::GetCL, &TBreath::GetMV,
                     &TBreath::GetTiTtot, &TBreath::GetIE, &TBreath::GetDrivingPL})
        EXPECT_TRUE(std::isnan((open->*g)()));
    // Ttot still comes from start and end alone. PEEP and MAP read the flat Paw of 60 counts, or 6
    // cmH2O.
    EXPECT_FLOAT_EQ(open->GetTtot(), 300 / 256.0f);
    EXPECT_FLOAT_EQ(open->GetPEEP(), 6.0f);
    EXPECT_FLOAT_EQ(open->GetMAP(), 6.0f);
    EXPECT_FLOAT_EQ(open->GetPEEPiDyn(), 0.0f);
    EXPECT_FALSE(open->IsInspiratoryLongPause());

    // The next breath leaves it out of its average and its expiratory-time statistics.
    TBreath* next = Add(s2, t);
    EXPECT_FLOAT_EQ(next->GetVT(), (next->GetVTi() + next->GetVTe()) / 2.0f);
    EXPECT_FLOAT_EQ(next->GetTeMedian(), next->GetTe());
}

TEST_F(BreathTest, LastWithPlateauLooksBackThreeMinutes)
{
    // Only the first breath has a pause. The third breath's expiration is 46080 samples, which is
    // 180 s, or three minutes.
    const uint32_t s1 = Square(100, 80, 200);
    const uint32_t s2 = Square(100, 0, 200);
    const uint32_t s3 = Square(100, 0, 46080);
    const uint32_t s4 = Square(100, 0, 200);
    const uint32_t t = Next();
    Load();
    TBreath* plateau = Add(s1, s2);
    TBreath* near = Add(s2, s3);
    TBreath* far = Add(s3, s4);
    TBreath* later = Add(s4, t);
    EXPECT_EQ(plateau->LastWithPlateau(), plateau);
    EXPECT_EQ(near->LastWithPlateau(), plateau);
    EXPECT_EQ(far->LastWithPlateau(), plateau);
    // far, three minutes after plateau, still finds it, but later, a further 300 samples on, does
    // not.
    EXPECT_EQ(later->LastWithPlateau(), nullptr);
}

TEST_F(BreathTest, HasEnoughMarkedBreaths)
{
    const uint32_t s1 = Square(100, 0, 200);
    const uint32_t s2 = Square(100, 0, 200);
    const uint32_t s3 = Square(100, 0, 200);
    const uint32_t t = Next();
    Load();
    TBreath* a = Add(s1, s2);
    TBreath* b = Add(s2, s3);
    TBreath* c = Add(s3, t);
    a->SetMarked(true);
    c->SetMarked(true);
    // With a and c marked, c has enough for 2 but not for 3, and the unmarked b reports false even
    // for 1.
    EXPECT_TRUE(c->HasEnoughMarkedBreaths(2));
    EXPECT_FALSE(c->HasEnoughMarkedBreaths(3));
    EXPECT_FALSE(b->HasEnoughMarkedBreaths(1));
}

TEST_F(BreathTest, EtCO2OnlyWithCO2Scale)
{
    const uint32_t s = Square(100, 0, 200);
    const uint32_t t = Next();
    // A single CO2 value of 3800 counts during expiration.
    samples[s + 150].co2 = 3800;
    Load();
    // With the scale still 0, EtCO2 is NaN. With a scale of 100, the same signal reads 3800/100 =
    // 38.
    EXPECT_TRUE(std::isnan(Add(s, t)->GetEtCO2()));
    TBreath::SetCO2Scale(100.0);
    EXPECT_FLOAT_EQ(Add(s, t)->GetEtCO2(), 38.0f);
}

} // namespace
