#include "analysis/LongPauseAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "model/StudyData.h"
#include "model/TBreath.h"
#include "platform/FormatValue.h"
#include "tests/fixtures/LungStudyFeed.h"

namespace {

using Side = LongPauseAnalysis::Side;
constexpr Side kInsp = LongPauseAnalysis::kInspiratory;
constexpr Side kExp = LongPauseAnalysis::kExpiratory;
constexpr int kWidth = 941; // halves of 470 columns
constexpr int kHeight = 480;

// A recorded lung study and the long-pause measurements on it.
struct LungPauses
{
    LungPauses(const SyntheticLungParams& p, double seconds, bool review = false)
        : feed(study, p), pauses(study, review)
    {
        feed.Run(seconds);
        pauses.SetImageSize(kWidth, kHeight);
    }
    // The breath that began at the lung's breath n.
    TBreath* BreathOf(int n)
    {
        const unsigned start = feed.Lung().Breaths().at(n).start;
        for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
            if (std::abs(int(b->GetStart()) - int(start)) <= 2)
                return b;
        return nullptr;
    }
    const LungBreathTruth& Truth(int n) { return feed.Lung().Breaths().at(n); }

    StudyData study;
    LungStudyFeed feed;
    LongPauseAnalysis pauses;
};

std::string Value(float v) { return FormatValue(v, 1); }

// The lung's total PEEP lies 3 cmH2O above the set PEEP: the expiratory hold shows it.
TEST(LongPauseAnalysis, HoldsShowTheLungsPlateauAndTotalPeep)
{
    LungPauses run(LungWithHolds({3}, {7}), 60);
    run.pauses.UpdateParameters();
    TBreath* insp = run.BreathOf(3);
    TBreath* exp = run.BreathOf(7);
    ASSERT_TRUE(insp && exp);
    ASSERT_EQ(run.pauses.Breath(kInsp), insp);
    ASSERT_EQ(run.pauses.Breath(kExp), exp);
    const LongPauseAnalysis::Frame& f = run.pauses.Shown();

    // The inspiratory hold's own plateau; PEEPtot and PLee of the breath after the expiratory hold.
    EXPECT_EQ(f.pplat, Value(insp->GetPplat()));
    EXPECT_EQ(f.plei, Value(insp->GetPLei()));
    EXPECT_EQ(f.peep, Value(exp->GetNext()->GetPEEP()));
    EXPECT_EQ(f.plee, Value(exp->GetNext()->GetPLee()));
    EXPECT_NEAR(insp->GetPplat(), run.Truth(3).pplat, 0.15);
    EXPECT_NEAR(insp->GetPLei(), run.Truth(3).plei, 0.15);
    EXPECT_NEAR(exp->GetNext()->GetPEEP(), run.Truth(8).peepTotal, 0.15);
    EXPECT_NEAR(exp->GetNext()->GetPLee(), run.Truth(8).plee, 0.15);
    EXPECT_GT(exp->GetNext()->GetPEEP(), run.Truth(8).peep + 2.5);

    const std::string inspTime = LongPauseAnalysis::TimeText(insp->GetStart());
    const std::string expTime = LongPauseAnalysis::TimeText(exp->GetStart());
    EXPECT_EQ(f.pplatUnit, "cmH2O " + inspTime);
    EXPECT_EQ(f.pleiUnit, "cmH2O " + inspTime);
    EXPECT_EQ(f.peepUnit, "cmH2O " + expTime);
    EXPECT_EQ(f.pleeUnit, "cmH2O " + expTime);
    EXPECT_EQ(f.heading[kInsp], "Inspiratory long pause (" + inspTime + ")");
    EXPECT_EQ(f.heading[kExp], "Expiratory long pause (" + expTime + ")");
    EXPECT_TRUE(f.snapshotVisible);
    for (Side s : {kInsp, kExp})
        EXPECT_FALSE(f.previousExists[s] || f.nextExists[s]) << s;
}

TEST(LongPauseAnalysis, NothingToShowWithoutLongPauses)
{
    struct Case
    {
        const char* name;
        double seconds;
    };
    for (const Case& c : {Case{"no breath yet", 0}, Case{"breaths without pauses", 20}}) {
        SCOPED_TRACE(c.name);
        LungPauses run(LungWithHolds({}, {}), c.seconds);
        run.pauses.UpdateParameters();
        const LongPauseAnalysis::Frame& f = run.pauses.Shown();
        for (const std::string* value : {&f.pplat, &f.plei, &f.peep, &f.plee})
            EXPECT_EQ(*value, "-");
        for (const std::string* unit : {&f.pplatUnit, &f.pleiUnit, &f.peepUnit, &f.pleeUnit})
            EXPECT_EQ(*unit, "cmH2O");
        EXPECT_EQ(f.heading[kInsp], "Inspiratory long pause");
        EXPECT_EQ(f.heading[kExp], "Expiratory long pause");
        EXPECT_FALSE(f.snapshotVisible);
        for (Side s : {kInsp, kExp})
            EXPECT_FALSE(f.previousExists[s] || f.nextExists[s]) << s;
        // Nothing drawn, nothing to pick, step or move.
        const LongPauseAnalysis::Picture p = run.pauses.Compose();
        EXPECT_FALSE(p.halves[kInsp].drawn || p.halves[kExp].drawn);
        run.pauses.PickCursor(200);
        run.pauses.ReleaseCursor(200);
        EXPECT_EQ(run.pauses.FirstCursor().position, 0u);
        run.pauses.StepBack(kInsp);
        EXPECT_TRUE(run.pauses.IsAutoChecked(kInsp));
        for (Side s : {kInsp, kExp})
            EXPECT_FALSE(run.pauses.MoveCursorByKey(s, 1));
    }
}

TEST(LongPauseAnalysis, AutoFollowsTheLatestLongPauseForThreeMinutes)
{
    LungPauses ticked(LungWithHolds({2}, {}), 60);
    LongPauseAnalysis unticked(ticked.study, false);
    unticked.SetAutoChecked(kInsp, false);
    ticked.pauses.UpdateParameters();
    TBreath* hold = ticked.BreathOf(2);
    ASSERT_EQ(ticked.pauses.Breath(kInsp), hold);
    // Unticked, a side waits for the user: the arrow tells there is one to step back to.
    unticked.UpdateParameters();
    EXPECT_EQ(unticked.Breath(kInsp), nullptr);
    EXPECT_TRUE(unticked.Shown().previousExists[kInsp]);

    // Three minutes after the hold it is no longer the latest.
    ticked.feed.Run(150);
    ASSERT_GE(ticked.study.GetLastBreath()->GetStart() - hold->GetStart(), TBreath::kThreeMinutes);
    ticked.pauses.UpdateParameters();
    EXPECT_EQ(ticked.pauses.Breath(kInsp), nullptr);
    EXPECT_EQ(ticked.pauses.Shown().pplat, "-");
    EXPECT_FALSE(ticked.pauses.Shown().previousExists[kInsp]);
}

TEST(LongPauseAnalysis, ArrowsStepThroughTheLongPauses)
{
    LungPauses run(LungWithHolds({2, 5, 8}, {}), 60);
    LongPauseAnalysis& lp = run.pauses;
    lp.UpdateParameters();
    TBreath* holds[] = {run.BreathOf(2), run.BreathOf(5), run.BreathOf(8)};
    ASSERT_EQ(lp.Breath(kInsp), holds[2]);
    EXPECT_TRUE(lp.Shown().previousExists[kInsp]);
    EXPECT_FALSE(lp.Shown().nextExists[kInsp]);

    lp.StepBack(kInsp);
    EXPECT_EQ(lp.Breath(kInsp), holds[1]);
    EXPECT_FALSE(lp.IsAutoChecked(kInsp));
    lp.StepBack(kInsp);
    lp.SetAutoChecked(kInsp, true);
    lp.StepBack(kInsp); // the first: stays, and "Auto" is unticked all the same
    EXPECT_EQ(lp.Breath(kInsp), holds[0]);
    EXPECT_FALSE(lp.IsAutoChecked(kInsp));
    lp.UpdateParameters();
    EXPECT_FALSE(lp.Shown().previousExists[kInsp]);
    EXPECT_TRUE(lp.Shown().nextExists[kInsp]);

    // A cursor in the left half goes when the breath changes.
    lp.PickCursor(200);
    lp.ReleaseCursor(200);
    ASSERT_NE(lp.FirstCursor().position, 0u);
    lp.SetAutoChecked(kInsp, true);
    lp.StepForward(kInsp);
    EXPECT_EQ(lp.Breath(kInsp), holds[1]);
    EXPECT_EQ(lp.FirstCursor().position, 0u);
    EXPECT_TRUE(lp.IsAutoChecked(kInsp));
    // With "Auto" ticked the next refresh brings back the latest.
    lp.UpdateParameters();
    EXPECT_EQ(lp.Breath(kInsp), holds[2]);

    // Start forgets both breaths and greys the inspiratory arrows.
    lp.Reset();
    EXPECT_EQ(lp.Breath(kInsp), nullptr);
    EXPECT_FALSE(lp.Shown().previousExists[kInsp]);
}

TEST(LongPauseAnalysis, TimeTexts)
{
    struct Case
    {
        uint32_t sample;
        const char* text;
    };
    for (const Case& c : {Case{0, "0:00"}, Case{20000, "1:18"}, Case{921599, "59:59"}, Case{1000000, "1:05:06"}})
        EXPECT_EQ(LongPauseAnalysis::TimeText(c.sample), c.text) << c.sample;
}

TEST(LongPauseAnalysis, HalvesAndTheirCursors)
{
    LungPauses run(LungWithHolds({3}, {7}), 60);
    LongPauseAnalysis& lp = run.pauses;
    lp.UpdateParameters();
    const TBreath& insp = *lp.Breath(kInsp);
    // 340 columns per half; a breath longer than 4 samples a column takes n + 1.
    EXPECT_EQ(LongPauseAnalysis::SamplesPerPixel(*run.BreathOf(2), 340), 4);
    const int k = LongPauseAnalysis::SamplesPerPixel(insp, 340);
    EXPECT_EQ(k, int((insp.GetNext()->GetStart() - insp.GetStart() + 512) / 340) + 1);

    // One cursor in each half: the first goes left, the second (both breaths shown) right.
    lp.PickCursor(200);
    lp.ReleaseCursor(200);
    lp.PickCursor(kWidth - 100);
    lp.ReleaseCursor(kWidth - 100);
    ASSERT_EQ(lp.GetInspiratoryCursor(), &lp.FirstCursor());
    ASSERT_EQ(lp.GetExpiratoryCursor(), &lp.SecondCursor());
    EXPECT_EQ(lp.FirstCursor().position, insp.GetStart() + 100 * k - 256);

    const LongPauseAnalysis::Picture p = lp.Compose();
    const LongPauseAnalysis::Half& left = p.halves[kInsp];
    ASSERT_TRUE(left.drawn && p.halves[kExp].drawn);
    EXPECT_EQ(left.left, 100);
    EXPECT_EQ(left.right, 440);
    EXPECT_EQ(left.bottom, kHeight - 30);
    EXPECT_EQ(left.samplesPerPixel, k);
    // A tick a second, the long ones every fifth.
    ASSERT_GE(left.ticks.size(), 6u);
    EXPECT_EQ(left.ticks[1].x - left.ticks[0].x, 256 / k);
    EXPECT_EQ(left.ticks[0].length, 10);
    EXPECT_EQ(left.ticks[1].length, 5);
    EXPECT_EQ(left.ticks[5].length, 10);
    const TDataBuffer& paw = *run.study.GetPawBuffer();
    const int gain = run.study.GetPressureGain();
    for (int c = 0; c < kSignalCurves; ++c) {
        ASSERT_EQ(left.curves[c].size(), 3u);
        EXPECT_TRUE(left.curves[c][0].half && !left.curves[c][1].half && left.curves[c][2].half);
        for (const auto& segment : left.curves[c])
            for (const PixelPoint& pt : segment.points)
                EXPECT_TRUE(pt.x >= left.left - 1 && pt.x <= left.right) << pt.x;
    }
    // Absolute values, 5/3 pixels per cmH2O: the breath's Paw starts at its own pixel row.
    const auto& pawDuring = left.curves[kPawCurve][1].points;
    EXPECT_EQ(pawDuring.front().y, int(left.upperBaseline - paw.GetAt(insp.GetStart()) * 5.0 / gain / 3.0));

    EXPECT_TRUE(left.cursor);
    EXPECT_EQ(left.cursorX, 200);
    EXPECT_EQ(left.textX, 205);
    EXPECT_FALSE(left.textsEndAtX);
    EXPECT_EQ(left.pawText, "Paw: " + Value(float(paw.GetAt(lp.FirstCursor().position)) / gain) + " cmH2O");
    // Within 125 px of the right edge the texts end left of the cursor.
    EXPECT_TRUE(p.halves[kExp].textsEndAtX);
    EXPECT_EQ(p.halves[kExp].textX, p.halves[kExp].cursorX - 5);
}

TEST(LongPauseAnalysis, CursorsChangeHalvesAndStayOnStoredSamples)
{
    // The study stops 100 samples after the breath that follows the expiratory hold began.
    StudyData study;
    LungStudyFeed feed(study, LungWithHolds({3}, {7}), nullptr);
    LongPauseAnalysis lp(study, false);
    lp.SetImageSize(kWidth, kHeight);
    while (!(study.GetLastBreath() && study.GetLastBreath()->GetPrevious()
             && study.GetLastBreath()->GetPrevious()->IsExpiratoryLongPause()))
        feed.Step();
    for (int i = 0; i < 100; ++i)
        feed.Step();
    lp.UpdateParameters();
    ASSERT_TRUE(lp.Breath(kInsp) && lp.Breath(kExp));
    const uint32_t newest = study.GetPawBuffer()->GetCount() - 1;
    const TickCursor& first = lp.FirstCursor();
    const TickCursor& second = lp.SecondCursor();

    // The first cursor goes left, the second right; dragged past the newest sample it stays on it.
    lp.PickCursor(200);
    lp.ReleaseCursor(200);
    lp.PickCursor(kWidth - 100);
    lp.DragCursor(kWidth - 31);
    EXPECT_EQ(second.position, newest);
    lp.ReleaseCursor(kWidth - 31);

    // The first, picked and dragged into the right half, hands the drag to the cursor there; back
    // left, it comes back to the first. The selection goes along.
    lp.PickCursor(210);
    EXPECT_TRUE(first.selected);
    lp.DragCursor(700);
    EXPECT_EQ(first.pixelX, 200);
    EXPECT_EQ(second.pixelX, 700);
    EXPECT_TRUE(second.selected && !first.selected);
    lp.DragCursor(300);
    EXPECT_EQ(first.pixelX, 300);
    EXPECT_TRUE(first.selected && !second.selected);
    lp.ReleaseCursor(300);
    EXPECT_FALSE(first.selected);
    EXPECT_EQ(lp.GetInspiratoryCursor(), &first);
    EXPECT_EQ(lp.GetExpiratoryCursor(), &second);

    // Keys: held within a second around the breath and the stored samples.
    ASSERT_TRUE(lp.MoveCursorByKey(kExp, 100000));
    EXPECT_EQ(second.position, newest);
    EXPECT_GT(second.pixelX, kWidth / 2 + 100);
    ASSERT_TRUE(lp.MoveCursorByKey(kInsp, -100000));
    EXPECT_EQ(first.position, lp.Breath(kInsp)->GetStart() - 256);
    EXPECT_EQ(first.pixelX, 100);
}

TEST(LongPauseAnalysis, ReviewStartsFromTheFirstLongPauses)
{
    LungPauses run(LungWithHolds({2, 5}, {7}), 60, true);
    LongPauseAnalysis& lp = run.pauses;
    lp.SetAutoChecked(kInsp, false);
    lp.SetAutoChecked(kExp, false);
    lp.UpdateParameters();
    EXPECT_EQ(lp.Breath(kInsp), run.BreathOf(2));
    EXPECT_EQ(lp.Breath(kExp), run.BreathOf(7));
    EXPECT_EQ(LongPauseAnalysis::FirstInspiratoryLongPause(run.BreathOf(0)), run.BreathOf(2));
    EXPECT_EQ(LongPauseAnalysis::FirstExpiratoryLongPause(run.study.GetLastBreath()), run.BreathOf(7));
    EXPECT_EQ(LongPauseAnalysis::FirstExpiratoryLongPause(nullptr), nullptr);
}

} // namespace
