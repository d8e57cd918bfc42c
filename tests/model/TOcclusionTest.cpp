#include "model/TOcclusion.h"

#include "model/StudyData.h"
#include "model/StudySignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A study whose absolute sample i (from 1) holds the given Paw and Pes counts; gain 10 counts/cmH2O.
void Fill(StudyData& study, uint32_t samples, const std::function<int(uint32_t)>& paw,
          const std::function<int(uint32_t)>& pes)
{
    study.SetPressureGain(10.0f);
    for (uint32_t i = 1; i <= samples; ++i)
        study.GetLiveSignals()->PushSamples(0, 0, 0, paw(i), pes(i), 0, 0, 0, 0);
}

TEST(TOcclusion, RatioAndSlopeOfALinearOcclusion)
{
    StudyData study;
    // Pes = 0.8 Paw + 2 cmH2O while Paw rises.
    Fill(study, 400, [](uint32_t i) { return int(100 + 10 * i); }, [](uint32_t i) { return int(100 + 8 * i); });
    auto* o = new TOcclusion(&study, 10, 200, 300);
    EXPECT_FLOAT_EQ(o->GetRatio(), 0.8f);
    EXPECT_NEAR(o->GetSlope(), 0.8f, 1e-4);
}

TEST(TOcclusion, EqualPawAtStartAndPeakGivesNoRatioButASlope)
{
    StudyData study;
    // Paw goes up and back down to its start value at sample 210.
    auto paw = [](uint32_t i) { return int(500 + 4 * (i < 110 ? i - 10 : 210 - i)); };
    Fill(study, 400, paw, [&](uint32_t i) { return paw(i) / 2 + 50; });
    ASSERT_EQ(paw(10), paw(210));
    auto* o = new TOcclusion(&study, 10, 210, 300);
    EXPECT_TRUE(std::isnan(o->GetRatio()));
    EXPECT_NEAR(o->GetSlope(), 0.5f, 0.01);
}

TEST(TOcclusion, FitsOnlyTheFirst5120Samples)
{
    StudyData study;
    // The Pes-on-Paw slope is 0.5 up to sample 5130 and 3 after it.
    auto paw = [](uint32_t i) { return int(1000 + (i % 200) * 10); };
    Fill(study, 8000, paw, [&](uint32_t i) { return i < 5130 ? paw(i) / 2 : 3 * paw(i); });
    auto* o = new TOcclusion(&study, 10, 20, 7000);
    EXPECT_NEAR(o->GetSlope(), 0.5f, 1e-3);
}

TEST(TOcclusion, TooFewPointsLeaveTheSlopeNotComputed)
{
    StudyData study;
    Fill(study, 10, [](uint32_t i) { return int(i); }, [](uint32_t i) { return int(i); });
    auto* o = new TOcclusion(&study, 5, 5, 6);
    EXPECT_TRUE(std::isnan(o->GetSlope()));
}

TEST(TOcclusion, TimeTextOfThePeak)
{
    StudyData study;
    struct Case
    {
        uint32_t peak;
        const char* text;
    };
    for (const Case& c : {Case{1000000, "Time: 01:05:06"}, Case{0, "Time: 00:00:00"},
                          Case{921600 * 12 + 15360 * 59 + 256 * 59 + 255, "Time: 12:59:59"}}) {
        auto* o = new TOcclusion(&study, c.peak, c.peak, c.peak);
        EXPECT_EQ(o->TimeText(), c.text);
    }
}

} // namespace
