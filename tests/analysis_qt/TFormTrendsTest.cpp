#include "analysis/qt/TFormTrends.h"

#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "analysis/qt/TBarChart.h"
#include "gui/ColorRef.h"
#include "model/ParameterCatalogue.h"
#include "tests/analysis_qt/WindowProbes.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

namespace {

using T = TrendsAnalysis;

using namespace NamedColour;

class FormTrendsTest : public ::testing::Test
{
protected:
    FormTrendsTest()
    {
        QtTestApplication();
        form = std::make_unique<TFormTrends>(nullptr, engine);
        form->resize(613, 509);
        form->show();
    }

    void RecordLung(double seconds)
    {
        StudyRecorder recorder;
        recorder.Announce(params.deviceType);
        recorder.onBreathCompleted = [&] {
            engine.AddBreath(*ParameterCatalogue::NewestCompleteBreath(recorder.Study()));
        };
        for (const LungSample& s : lung.Generate(seconds))
            recorder.Frame(s);
        engine.NewStudy(uint64_t(recorder.Pipeline().GetSampleCount()));
    }

    // Rows of a bar's middle column that carry the colour, counted up from the zero line.
    static int PaintedHeight(TBarChart& chart, int series, int index, uint32_t colour)
    {
        const QImage image = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect bar = chart.BarRect(series, index);
        if (bar.isEmpty())
            return 0;
        const int x = bar.center().x();
        int n = 0;
        for (int y = chart.ValueToY(0) - 1; y >= 0 && image.pixel(x, y) == FromColorRef(colour).rgb(); --y)
            ++n;
        return n;
    }
    static int PixelsInPlot(TBarChart& chart, uint32_t colour)
    {
        // The left axis line is not a bar.
        return CountPixels(chart.grab().toImage(), colour, 0, chart.PlotRect().adjusted(1, 0, 0, 0));
    }

    SyntheticLungParams params; // volume control: 15/min, VT 500, PEEP 5
    SyntheticLung lung{params};
    T engine;
    std::unique_ptr<TFormTrends> form;
};

struct Shown
{
    T::Series ring;
    uint32_t colour;
    double truth;
};

TEST_F(FormTrendsTest, LungMinutesStandAsBars)
{
    RecordLung(2.5 * 60);
    const double pip = lung.Breaths().at(5).pip;
    form->RefreshIfPending();
    EXPECT_EQ(form->windowTitle(), "");
    const Shown rings[] = {
        {T::kRR, kWhite, 15},
        {T::kVT, kLime, 500},
        {T::kRSBI, kLime, 30},
        {T::kCdyn, kGrey, 500 / (pip - params.peep)},
        {T::kPIP, kFuchsia, pip},
        {T::kPEEP, kRed, params.peep},
    };
    for (const Shown& s : rings) {
        SCOPED_TRACE(s.ring);
        const TFormTrends::Place place = form->Shows(s.ring);
        const auto& bars = place.chart->Bars(place.series);
        ASSERT_EQ(bars.size(), size_t(T::kShownMinutes));
        EXPECT_EQ(bars[0].label, "0");
        EXPECT_EQ(bars[59].label, "59");
        for (int i = 0; i < T::kShownMinutes; ++i) {
            if (i < 2)
                EXPECT_NEAR(bars[size_t(i)].value, s.truth, 0.01 * s.truth) << i;
            else
                EXPECT_EQ(bars[size_t(i)].value, 0) << i; // the minute being summed and later ones
        }
        // The bar is painted in its colour from the zero line up to the value.
        const int expected = place.chart->ValueToY(0) - place.chart->ValueToY(s.truth);
        ASSERT_GT(expected, 10);
        EXPECT_NEAR(PaintedHeight(*place.chart, place.series, 0, s.colour), expected, 2);
        EXPECT_EQ(PaintedHeight(*place.chart, place.series, 2, s.colour), 0);
    }
    // PIP and PEEP stand side by side in one chart.
    EXPECT_LT(form->Shows(T::kPIP).chart->BarRect(0, 0).right(), form->Shows(T::kPEEP).chart->BarRect(1, 0).left());
}

TEST_F(FormTrendsTest, StudyShorterThanAMinuteShowsNothingWrong)
{
    EXPECT_EQ(form->windowTitle(), "FormTrends");
    RecordLung(30);
    ASSERT_GE(engine.BreathCount(), 5);
    form->RefreshIfPending();
    EXPECT_EQ(form->windowTitle(), "");
    const std::pair<T::Series, uint32_t> rings[] = {{T::kRR, kWhite}, {T::kVT, kLime},      {T::kRSBI, kLime},
                                                    {T::kCdyn, kGrey}, {T::kPIP, kFuchsia}, {T::kPEEP, kRed}};
    for (const auto& [ring, colour] : rings) {
        const TFormTrends::Place place = form->Shows(ring);
        ASSERT_EQ(place.chart->Bars(place.series).size(), size_t(T::kShownMinutes));
        for (const TBarChart::Bar& bar : place.chart->Bars(place.series))
            EXPECT_EQ(bar.value, 0);
        EXPECT_EQ(PixelsInPlot(*place.chart, colour), 0) << ring;
    }
    // The next study carries on in the same minute; its first whole minute shows both studies' breaths.
    RecordLung(60);
    form->RefreshIfPending();
    const auto& vt = form->Shows(T::kVT).chart->Bars(0);
    EXPECT_NEAR(vt[0].value, 500, 5);
    EXPECT_EQ(vt[1].value, 0);
}

TEST_F(FormTrendsTest, ShowsTheNewestHourAfterTheRingsWrap)
{
    // 1500 minutes, each with one breath; VT 50 in every minute but the newest, which has 100.
    constexpr uint64_t kMinutes = 1500;
    for (uint64_t m = 0; m < kMinutes; ++m) {
        form->AddValue(8, m * T::kMinuteLength + 100, m + 1 == kMinutes ? 100 : 50);
        form->AddValue(T::kBreathId, m * T::kMinuteLength + 100, 0);
    }
    form->AddValue(0, kMinutes * T::kMinuteLength, 0);
    form->RefreshIfPending();
    EXPECT_FALSE(engine.TakePending());
    TBarChart& chart = *form->Shows(T::kVT).chart;
    const auto& bars = chart.Bars(0);
    ASSERT_EQ(bars.size(), size_t(T::kShownMinutes));
    EXPECT_EQ(bars.front().label, "1440");
    EXPECT_EQ(bars.back().label, "1499");
    EXPECT_EQ(bars.back().value, 100);
    // The bar of 100 is twice as high as the bars of 50.
    const int full = PaintedHeight(chart, 0, 59, kLime);
    const int half = PaintedHeight(chart, 0, 58, kLime);
    EXPECT_GT(full, 20);
    EXPECT_NEAR(full, 2 * half, 2);

    // Reset empties the charts until the next draw tick; the rings stay.
    form->Reset();
    EXPECT_TRUE(chart.Bars(0).empty());
    form->RefreshIfPending();
    ASSERT_EQ(chart.Bars(0).size(), size_t(T::kShownMinutes));
    EXPECT_EQ(chart.Bars(0).back().value, 100);
}

TEST(BarChart, ValuesOnBothSidesOfZeroAndUnusableSteps)
{
    QtTestApplication();
    TBarChart chart;
    chart.resize(300, 120);
    chart.SetSeriesColours({kLime});
    chart.SetLeftAxis("x", kWhite, 0); // a zero increment must not stall the labels
    chart.SetBottomAxis(0, 10, 0, 0xC0C0C0);
    for (double v : {-5.0, 10.0, 0.0})
        chart.Add(0, v, "");
    const QRect down = chart.BarRect(0, 0), up = chart.BarRect(0, 1);
    EXPECT_EQ(down.top(), chart.ValueToY(0));
    EXPECT_EQ(down.bottom() + 1, chart.ValueToY(-5));
    EXPECT_EQ(up.bottom() + 1, chart.ValueToY(0));
    EXPECT_EQ(up.top(), chart.ValueToY(10));
    EXPECT_NEAR(up.height(), 2 * down.height(), 1);
    EXPECT_TRUE(chart.BarRect(0, 2).isEmpty());
    EXPECT_TRUE(chart.BarRect(0, 3).isEmpty());
    // Each bar keeps inside its slot of the bottom axis.
    EXPECT_LT(down.right(), up.left());
    EXPECT_FALSE(chart.grab().isNull());
}

} // namespace
