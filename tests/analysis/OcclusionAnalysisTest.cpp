#include "analysis/OcclusionAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TOcclusion.h"
#include "platform/FormatValue.h"
#include "tests/fixtures/LungStudyFeed.h"

namespace {

constexpr int kWidth = 788;
constexpr int kHeight = 394;
constexpr uint32_t kFit = 4 * (kWidth - 1 - OcclusionAnalysis::kLeftMargin); // samples across the picture

// A study whose absolute sample i (from 1) holds the given Paw and Pes counts, Ptransp their
// difference; 10 counts per cmH2O.
void Fill(StudyData& study, uint32_t samples, const std::function<int(uint32_t)>& paw,
          const std::function<int(uint32_t)>& pes)
{
    study.SetPressureGain(10.0f);
    for (uint32_t i = 1; i <= samples; ++i)
        study.GetLiveSignals()->PushSamples(0, 0, 0, paw(i), pes(i), paw(i) - pes(i), 0, 0, 0);
}

// Paw rises 1 count a sample, Pes half as fast.
struct RampStudy : ::testing::Test
{
    explicit RampStudy(uint32_t samples = 20000)
    {
        Fill(study, samples, [](uint32_t i) { return int(i); }, [](uint32_t i) { return int(i / 2); });
    }
    TOcclusion* Record(uint32_t s, uint32_t p, uint32_t e) { return new TOcclusion(&study, s, p, e); }

    StudyData study;
    OcclusionAnalysis monitor{study};
};

// Flow stops, the patient pulls against the closed airway: Paw and Pes fall by the same muscle
// pressure, so the occlusion test gives 1 and Pes follows Paw with slope 1. The inspiratory hold
// catches an effort too.
SyntheticLungParams HoldsWithEfforts() { return LungWithHolds({3}, {7}, 8); }

TEST(OcclusionAnalysisLung, DetectedOcclusionsShowTheirSwingsFitAndNeighbours)
{
    StudyData study;
    OcclusionAnalysis monitor(study);
    LungStudyFeed feed(study, HoldsWithEfforts(), &monitor);
    // Unticked and nothing shown: a new occlusion changes nothing, arrows included.
    monitor.SetAutoChecked(false);
    feed.Run(25);
    ASSERT_NE(study.GetFirstOcclusion(), nullptr);
    OcclusionAnalysis::Frame f = monitor.Shown();
    EXPECT_EQ(f.occlusion, nullptr);
    EXPECT_FALSE(f.previousExists || f.nextExists);

    monitor.SetAutoChecked(true);
    feed.Run(35);
    const TOcclusion* first = study.GetFirstOcclusion();
    const TOcclusion* last = study.GetLastOcclusion();
    ASSERT_EQ(first->GetNext(), last);
    f = monitor.Shown();
    ASSERT_EQ(f.occlusion, last);
    EXPECT_TRUE(f.previousExists);
    EXPECT_FALSE(f.nextExists);
    for (const TOcclusion* o : {first, last}) {
        EXPECT_NEAR(o->GetRatio(), 1.0, 0.1);
        EXPECT_NEAR(o->GetSlope(), 1.0, 0.05);
    }
    EXPECT_EQ(f.ratioText, FormatValue(last->GetRatio(), 2));
    EXPECT_EQ(f.slopeText, FormatValue(last->GetSlope(), 2));
    EXPECT_EQ(f.timeText, last->TimeText());
    EXPECT_EQ(f.first.position, last->GetStart());
    EXPECT_EQ(f.second.position, last->GetPeak());

    // The cursors at start and peak measure the effort on both pressures.
    OcclusionAnalysis::Picture p = monitor.Compose(kWidth, kHeight);
    EXPECT_NEAR(p.deltaPaw, -8.0, 1.0);
    EXPECT_NEAR(p.deltaPes, -8.0, 1.0);
    EXPECT_NEAR(p.deltaPes / p.deltaPaw, 1.0, 0.1);
    EXPECT_EQ(p.ratioText, "   ΔPes/ΔPaw: " + FormatValue(last->GetRatio(), 2));

    // Walking the list, and stopping at its ends without touching "Auto".
    EXPECT_FALSE(monitor.ShowNext());
    EXPECT_TRUE(monitor.IsAutoChecked());
    EXPECT_TRUE(monitor.ShowPrevious());
    f = monitor.Shown();
    EXPECT_EQ(f.occlusion, first);
    EXPECT_FALSE(f.autoChecked);
    EXPECT_FALSE(f.previousExists);
    EXPECT_TRUE(f.nextExists);
    monitor.SetAutoChecked(true);
    EXPECT_FALSE(monitor.ShowPrevious());
    EXPECT_TRUE(monitor.IsAutoChecked());
    EXPECT_TRUE(monitor.ShowNext());
    EXPECT_EQ(monitor.Shown().occlusion, last);
}

TEST(OcclusionAnalysis, WindowPlacement)
{
    struct Case
    {
        uint32_t s, e, start;
    };
    const Case cases[] = {
        {200, 400, 1},                                // room to spare near the study start
        {1000, 1200, 744},                            // a second before
        {5000, 7300, 7300 + 256 - kFit},              // the tail fits, not the second before
        {100, 2400, 1},                               // ... near the study start
        {5000, 7600, 5000},                           // only the occlusion fits
        {5000, 8000, 8000 - kFit},                    // wider than the picture: it ends at e
    };
    for (const Case& c : cases)
        EXPECT_EQ(OcclusionAnalysis::PlaceWindow(c.s, c.e, kWidth), c.start) << c.s << ".." << c.e;
}

TEST(OcclusionAnalysis, RightAndLeftCursor)
{
    struct Case
    {
        uint32_t first, second;
        int right, left; // 1 first, 2 second, 0 none
    };
    const Case cases[] = {{10, 20, 2, 1}, {20, 10, 1, 2}, {15, 15, 1, 2}, {15, 0, 1, 1}, {0, 15, 2, 2}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        OcclusionAnalysis::Frame f;
        f.first.position = c.first;
        f.second.position = c.second;
        const auto which = [&](const TTickCursor* t) { return t == &f.first ? 1 : t == &f.second ? 2 : 0; };
        EXPECT_EQ(which(OcclusionAnalysis::RightCursor(f)), c.right) << c.first << "," << c.second;
        EXPECT_EQ(which(OcclusionAnalysis::LeftCursor(f)), c.left) << c.first << "," << c.second;
    }
}

TEST_F(RampStudy, CursorsStayInTheShownStretch)
{
    monitor.ShowOcclusion(Record(1000, 1100, 1200));
    ASSERT_EQ(monitor.Compose(kWidth, kHeight).windowStart, 744u);
    // Pixel of the start 164, of the peak 189: a press at 180 takes the peak and marks it.
    monitor.PickCursor(180, kWidth);
    EXPECT_TRUE(monitor.Shown().second.selected);
    struct Move
    {
        int x;
        uint32_t position;
    };
    const Move moves[] = {
        {150, 744 + 50 * 4}, {50, 744},     // left of the curves: the window start
        {400, 1200 + 256},                  // past the tail: at its end
        {5000, 1200 + 256},                 // past the image
    };
    for (const Move& m : moves) {
        monitor.DragCursor(m.x, kWidth);
        EXPECT_EQ(monitor.Shown().second.position, m.position) << m.x;
    }
    monitor.ReleaseCursor(120, kWidth);
    OcclusionAnalysis::Frame f = monitor.Shown();
    EXPECT_EQ(f.second.position, 744u + 80);
    EXPECT_FALSE(f.second.selected);
    monitor.DragCursor(300, kWidth); // released: moves drag nothing
    EXPECT_EQ(monitor.Shown().second.position, 744u + 80);

    // Keys: the left cursor (now the second) by one sample, held at the window start.
    ASSERT_TRUE(monitor.MoveCursorByKey(true, -100));
    EXPECT_EQ(monitor.Shown().second.position, 744u);
    ASSERT_TRUE(monitor.MoveCursorByKey(false, 1000));
    EXPECT_EQ(monitor.Shown().first.position, 1456u);
}

TEST(OcclusionAnalysis, CursorsNeverPassTheNewestSample)
{
    // The tail has not arrived yet: the study ends 100 samples after the occlusion.
    StudyData study;
    Fill(study, 1300, [](uint32_t i) { return int(i); }, [](uint32_t) { return 0; });
    OcclusionAnalysis monitor(study);
    monitor.ShowOcclusion(new TOcclusion(&study, 1000, 1100, 1200));
    const OcclusionAnalysis::Picture p = monitor.Compose(kWidth, kHeight);
    const uint32_t newest = study.GetPawBuffer()->GetCount() - 1;
    monitor.PickCursor(500, kWidth);
    monitor.ReleaseCursor(500, kWidth);
    EXPECT_EQ(monitor.Shown().second.position, newest);
    ASSERT_TRUE(monitor.MoveCursorByKey(false, 50));
    EXPECT_EQ(monitor.Shown().second.position, newest);
    // The curves stop there too.
    for (const auto& curve : p.curves)
        for (const auto& segment : curve)
            for (const PixelPoint& pt : segment.points)
                EXPECT_LE(pt.x, OcclusionAnalysis::kLeftMargin + 1 + int(newest - p.windowStart) / 4);
}

TEST_F(RampStudy, PictureAroundTheOcclusion)
{
    monitor.ShowOcclusion(Record(5000, 5100, 5600));
    const OcclusionAnalysis::Picture p = monitor.Compose(kWidth, kHeight);
    EXPECT_EQ(p.windowStart, 4744u);
    EXPECT_EQ(p.upperHeight, 275);
    EXPECT_EQ(p.upperBaseline, 137);
    EXPECT_EQ(p.lowerBaseline, 334);
    for (int c = 0; c < kSignalCurves; ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(p.curves[c].size(), 3u);
        const auto& before = p.curves[c][0].points;
        const auto& during = p.curves[c][1].points;
        const auto& after = p.curves[c][2].points;
        EXPECT_TRUE(p.curves[c][0].half && !p.curves[c][1].half && p.curves[c][2].half);
        // One column per 4 samples from the margin: a second before, the occlusion, the tail.
        EXPECT_EQ(before.front().x, 101);
        EXPECT_EQ(during.front().x, 101 + 256 / 4);
        EXPECT_EQ(during.back().x, 101 + (600 + 256) / 4);
        EXPECT_EQ(after.back().x, 101 + (600 + 512) / 4);
        // Relative to the value at the start: at the start's column on the baseline.
        EXPECT_EQ(during.front().y, c == kPtranspCurve ? p.lowerBaseline : p.upperBaseline);
    }
    // Paw rises 2 px per cmH2O (10 counts), Pes half as fast.
    EXPECT_EQ(p.curves[kPawCurve][1].points.back().y, 137 - 120);
    EXPECT_EQ(p.curves[kPesCurve][1].points.back().y, 137 - 60);
    ASSERT_EQ(p.cursors.size(), 2u);
    EXPECT_EQ(p.cursors[0].x, 100 + 64);
    EXPECT_EQ(p.cursors[1].x, 100 + 89);
}

TEST_F(RampStudy, CursorTextsMeasureBetweenTheCursors)
{
    monitor.ShowOcclusion(Record(5000, 5100, 5600));
    OcclusionAnalysis::Picture p = monitor.Compose(kWidth, kHeight);
    // Between 5000 and 5100: Paw +100 counts, Pes +50, Ptransp +50; 10 counts per cmH2O.
    EXPECT_EQ(p.pawText, "ΔPaw: 10.0 cmH2O");
    EXPECT_EQ(p.pesText, "ΔPes: 5.0 cmH2O");
    EXPECT_EQ(p.ptranspText, "ΔPtransp: 5.0 cmH2O");
    EXPECT_EQ(p.ratioText, "   ΔPes/ΔPaw: 0.50");
    EXPECT_EQ(p.textX, 100 + 89 + 5);
    EXPECT_TRUE(p.timeSpan);
    EXPECT_EQ(p.timeText, "ΔTime: 0.39 s");
    EXPECT_EQ(p.spanFrom, 100 + 64 + 3);
    EXPECT_EQ(p.spanTo, 100 + 89 - 2);

    // The texts go with the right cursor wherever it is dragged.
    monitor.PickCursor(300, kWidth);
    monitor.ReleaseCursor(300, kWidth);
    p = monitor.Compose(kWidth, kHeight);
    EXPECT_EQ(p.textX, 305);
    EXPECT_EQ(p.pawText, "ΔPaw: 54.4 cmH2O");

    // A flat Paw: no ratio. One cursor: no differences at all.
    StudyData flat;
    Fill(flat, 2000, [](uint32_t) { return 50; }, [](uint32_t i) { return int(i); });
    OcclusionAnalysis other(flat);
    other.ShowOcclusion(new TOcclusion(&flat, 500, 600, 700));
    p = other.Compose(kWidth, kHeight);
    EXPECT_EQ(p.pawText, "ΔPaw: 0.0 cmH2O");
    EXPECT_EQ(p.ratioText, "   ΔPes/ΔPaw: -");
    EXPECT_EQ(other.Shown().ratioText, "-");
    StudyData single;
    Fill(single, 2000, [](uint32_t i) { return int(i); }, [](uint32_t) { return 0; });
    OcclusionAnalysis one(single);
    one.ShowOcclusion(new TOcclusion(&single, 500, 0, 700));
    p = one.Compose(kWidth, kHeight);
    EXPECT_EQ(p.pawText, "ΔPaw: - cmH2O");
    EXPECT_EQ(p.pesText, "ΔPes: - cmH2O");
    EXPECT_EQ(p.ratioText, "  ΔPes/ΔPaw: -");
    EXPECT_EQ(p.ptranspText, "ΔPtransp: - cmH2O");
    EXPECT_TRUE(std::isnan(p.deltaPaw));
}

TEST(OcclusionAnalysis, CaptureTakesTheNewestVisibleSamples)
{
    struct Case
    {
        uint32_t samples;
        OcclusionAnalysis::Stretch visible;
        uint32_t start, peak, end; // 0: nothing captured
    };
    const uint32_t all = 0xFFFFFFFF;
    // Paw peaks at sample 2900 (a bump of 40 counts), flat elsewhere.
    const Case cases[] = {
        {0, {0, all}, 0, 0, 0},
        {3000, {0, all}, 3000 - kFit, 2900, 3000}, // the picture's width of the newest samples
        {2000, {0, all}, 1, 2000 - 1, 2000},           // all of a short study; nothing deviates but its end
        {3000, {2880, 2950}, 2880, 2900, 2950},        // only what the strips show
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        StudyData study;
        Fill(study, c.samples, [](uint32_t i) { return i == 2900 ? 540 : (i == 1999 ? 520 : 500); },
             [](uint32_t) { return 0; });
        OcclusionAnalysis monitor(study);
        const TOcclusion* o = monitor.Capture(kWidth, c.visible);
        if (c.end == 0) {
            EXPECT_EQ(o, nullptr);
            EXPECT_EQ(study.GetFirstOcclusion(), nullptr);
            EXPECT_TRUE(monitor.IsAutoChecked());
            continue;
        }
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetStart(), c.start);
        EXPECT_EQ(o->GetPeak(), c.peak);
        EXPECT_EQ(o->GetEnd(), c.end);
        EXPECT_EQ(study.GetLastOcclusion(), o);
        EXPECT_EQ(monitor.Shown().occlusion, o);
        EXPECT_FALSE(monitor.IsAutoChecked());
    }
}

TEST_F(RampStudy, ResetStartsANewChain)
{
    TOcclusion* a = Record(1000, 1100, 1200);
    monitor.ShowOcclusion(Record(2000, 2100, 2200));
    monitor.Compose(kWidth, kHeight);
    ASSERT_TRUE(monitor.Shown().previousExists);

    monitor.Reset();
    OcclusionAnalysis::Frame f = monitor.Shown();
    EXPECT_EQ(f.occlusion, nullptr);
    EXPECT_FALSE(f.previousExists || f.nextExists);
    EXPECT_EQ(f.ratioText, "-");
    EXPECT_EQ(f.slopeText, "-");
    EXPECT_EQ(f.timeText, "");
    EXPECT_EQ(monitor.WindowStart(), 0u);
    EXPECT_TRUE(monitor.Compose(kWidth, kHeight).empty);
    EXPECT_FALSE(monitor.ShowPrevious());

    TOcclusion* c = Record(3000, 3100, 3200);
    EXPECT_EQ(c->GetIndex(), 0);
    EXPECT_EQ(c->GetPrevious(), nullptr);
    EXPECT_TRUE(monitor.AttachToStudy());
    EXPECT_EQ(monitor.Shown().occlusion, c);
    EXPECT_EQ(a->GetNext()->GetNext(), nullptr);

    StudyData empty;
    OcclusionAnalysis none(empty);
    EXPECT_FALSE(none.AttachToStudy());
    EXPECT_TRUE(none.Compose(kWidth, kHeight).empty);
    none.PickCursor(200, kWidth);
    EXPECT_FALSE(none.MoveCursorByKey(true, 1));
}

} // namespace
