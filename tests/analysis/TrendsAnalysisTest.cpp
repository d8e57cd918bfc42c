#include "analysis/TrendsAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/ParameterCatalogue.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

namespace {

using T = TrendsAnalysis;
constexpr uint64_t kMinute = T::kMinuteLength;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One breath the way the parameter refresh feeds it: the six values, then the breath count.
void Breath(T& t, uint64_t at, double vt, double rsbi = 0)
{
    const std::pair<unsigned, double> values[] = {{5, 15}, {6, rsbi}, {8, vt}, {14, 5}, {17, 20}, {21, 33}};
    for (const auto& [id, v] : values)
        t.AddValue(id, at, v);
    t.AddValue(T::kBreathId, at, 0);
}

TEST(TrendsAnalysis, MinuteAverageIsOverTheBreathsThatGaveTheValue)
{
    T t;
    Breath(t, 100, 400, 20);
    Breath(t, 5000, 500, kNaN); // RSBI not computed for this breath
    Breath(t, 15359, 600, 40);
    EXPECT_EQ(t.BreathCount(), 3);
    EXPECT_EQ(t.CurrentMinute(), 0u);
    t.AddValue(8, kMinute, 1000); // the first value of minute 1 finishes minute 0
    EXPECT_EQ(t.CurrentMinute(), 1u);
    EXPECT_EQ(t.BreathCount(), 0);
    EXPECT_DOUBLE_EQ(t.RingValue(T::kVT, 0), 500);
    EXPECT_DOUBLE_EQ(t.RingValue(T::kRSBI, 0), 30);
    const std::pair<T::Series, double> others[] = {
        {T::kRR, 15}, {T::kPEEP, 5}, {T::kPIP, 20}, {T::kCdyn, 33}};
    for (const auto& [series, value] : others)
        EXPECT_DOUBLE_EQ(t.RingValue(series, 0), value) << series;
    // Ids outside the six rings and the breath count change no sum.
    for (unsigned id : {0u, 7u, 9u, 12u, 117u})
        t.AddValue(id, kMinute + 1, 99);
    t.AddValue(8, 2 * kMinute, 0);
    EXPECT_DOUBLE_EQ(t.RingValue(T::kVT, 1), 1000);
    EXPECT_DOUBLE_EQ(t.RingValue(T::kRR, 1), 0);
}

TEST(TrendsAnalysis, GapGivesEachMinuteItsOwnSlot)
{
    struct Case
    {
        uint64_t gapMinutes;
        std::vector<uint64_t> zeroed; // minutes that held a value before and now read 0
    };
    const Case cases[] = {
        {1, {}},
        {4, {1, 2, 3}},
        {1441, {1, 2, 1439}},  // a day later: every slot of the day is empty
        {5000, {1, 700, 1439}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gapMinutes);
        T t;
        // A day of minutes, each with its minute number as VT, then one breath at minute 0 + day.
        for (uint64_t m = 0; m < 1440; ++m)
            Breath(t, m * kMinute, double(m + 1));
        const uint64_t last = 1440;
        Breath(t, last * kMinute, 400);
        Breath(t, (last + c.gapMinutes) * kMinute + 7, 600);
        EXPECT_EQ(t.CurrentMinute(), last + c.gapMinutes);
        // The finished minute went to its own slot unless the gap has passed over it.
        if (c.gapMinutes <= T::kRingMinutes) {
            EXPECT_DOUBLE_EQ(t.RingValue(T::kVT, last), 400);
        }
        for (uint64_t m : c.zeroed)
            EXPECT_DOUBLE_EQ(t.RingValue(T::kVT, last + m), 0) << m;
        // One breath's values are never spread over the minutes skipped.
        t.AddValue(8, (last + c.gapMinutes + 1) * kMinute, 0);
        EXPECT_DOUBLE_EQ(t.RingValue(T::kVT, last + c.gapMinutes), 600);
    }
}

TEST(TrendsAnalysis, ShowsTheLastSixtyFinishedMinutes)
{
    struct Case
    {
        uint64_t minutes; // finished minutes, each with VT = its number + 1
        uint64_t firstMinute;
        int filledBars;
    };
    const Case cases[] = {
        {0, 0, 0}, {3, 0, 3}, {60, 0, 60}, {61, 1, 60}, {1441, 1381, 60}, {1442, 1382, 60}, {3000, 2940, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        T t;
        for (uint64_t m = 0; m < c.minutes; ++m)
            Breath(t, m * kMinute + 300, double(m + 1));
        t.AddValue(0, c.minutes * kMinute, 0); // the filler finishes the last minute
        const T::Frame f = t.Shown();
        EXPECT_EQ(f.firstMinute, c.firstMinute);
        for (int i = 0; i < T::kShownMinutes; ++i) {
            const double expected = i < c.filledBars ? double(c.firstMinute + uint64_t(i) + 1) : 0.0;
            ASSERT_DOUBLE_EQ(f.values[T::kVT][size_t(i)], expected) << i;
            ASSERT_DOUBLE_EQ(f.values[T::kRR][size_t(i)], i < c.filledBars ? 15.0 : 0.0) << i;
        }
    }
    // Minute 1441 has overwritten the slot of minute 1.
    T t;
    for (uint64_t m = 0; m <= 1442; ++m)
        Breath(t, m * kMinute, double(m));
    EXPECT_DOUBLE_EQ(t.RingValue(T::kVT, 1), 1441);
}

TEST(TrendsAnalysis, StudiesContinueTheMinuteCount)
{
    T t;
    EXPECT_TRUE(t.TakePending());
    EXPECT_FALSE(t.TakePending());
    // A study of 30 seconds shows nothing: its minute is not finished.
    StudyData first;
    std::vector<TBreath*> breaths;
    TBreath* previous = nullptr;
    for (uint32_t start : {256u, 4352u, 7000u}) {
        auto* b = new TBreath(&first, start, 0, int(breaths.size()), nullptr, previous);
        first.AppendBreath(b);
        breaths.push_back(b);
        previous = b;
    }
    t.AddBreath(*breaths[0]);
    EXPECT_TRUE(t.TakePending());
    t.AddBreath(*breaths[1]);
    EXPECT_EQ(t.BreathCount(), 2);
    const T::Frame f = t.Shown();
    for (const auto& series : f.values)
        for (double v : series)
            ASSERT_EQ(v, 0);

    // The next study's sample 0 follows the 30 seconds of the first.
    t.NewStudy(30 * 256);
    EXPECT_EQ(t.ProgramPosition(0), 30u * 256);
    EXPECT_EQ(t.ProgramPosition(kMinute), 30u * 256 + kMinute);
    // An ended study given without its samples still never goes back behind its last breath.
    t.AddBreath(*breaths[2]);
    const uint64_t last = t.ProgramPosition(7000);
    t.NewStudy(0);
    EXPECT_GT(t.ProgramPosition(0), last);
    EXPECT_EQ(t.CurrentMinute(), 0u);
    EXPECT_EQ(t.BreathCount(), 3);
}

// A recorded lung at 15 breaths a minute and 500 ml, fed at each completed breath.
TEST(TrendsAnalysis, LungMinutesHoldTheLungsValues)
{
    SyntheticLungParams params; // volume control: R 10, C 50, PEEP 5, 15/min, VT 500
    SyntheticLung lung(params);
    StudyRecorder recorder;
    recorder.Announce(params.deviceType);
    T t;
    int fed = 0;
    recorder.onBreathCompleted = [&] {
        t.AddBreath(*ParameterCatalogue::NewestCompleteBreath(recorder.Study()));
        ++fed;
    };
    for (const LungSample& s : lung.Generate(2.5 * 60))
        recorder.Frame(s);
    ASSERT_GE(fed, 35);
    EXPECT_EQ(t.CurrentMinute(), 2u);
    const LungBreathTruth& truth = lung.Breaths().at(5);
    const double pip = truth.pip, peep = params.peep;
    for (uint64_t m : {0u, 1u}) {
        SCOPED_TRACE(m);
        EXPECT_NEAR(t.RingValue(T::kRR, m), 15.0, 0.05);
        EXPECT_NEAR(t.RingValue(T::kVT, m), 500.0, 2.0);
        EXPECT_NEAR(t.RingValue(T::kRSBI, m), 30.0, 0.2);
        EXPECT_NEAR(t.RingValue(T::kPEEP, m), peep, 0.2);
        EXPECT_NEAR(t.RingValue(T::kPIP, m), pip, 0.3);
        EXPECT_NEAR(t.RingValue(T::kCdyn, m), 500.0 / (pip - peep), 0.5);
    }
}

} // namespace
