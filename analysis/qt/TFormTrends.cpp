/*
 * Shows the minute values of a TrendsAnalysis as bars in five TBarChart widgets, with PIP and PEEP
 * as two series of Chart2. Shows maps each engine series to its chart and series, and both Reset
 * and Draw go through it. RefreshIfPending takes the engine's pending flag on every tick and calls
 * Draw when it was set or when a Reset asked for a draw. Draw copies the engine's frame and
 * rebuilds every series only when that frame differs from the one kept in shown. The first Draw
 * runs Reset first, because seriesTaken starts false.
 */
#include "analysis/qt/TFormTrends.h"

#include <vector>

#include "analysis/qt/TBarChart.h"
#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"
#include "ui_FormTrends.h"

using namespace NamedColour;

TFormTrends::TFormTrends(QWidget* owner, TrendsAnalysis& engine_)
    : QWidget(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::FormTrends>()), engine(engine_)
{
    ui->setupUi(this);
    SetBlackBackground(this);

    // The look of one chart: its series colours, the title and colour of its left axis, and the
    // axis increment.
    struct ChartLook
    {
        TBarChart* chart;
        const char* title;
        uint32_t titleColour;
        std::vector<uint32_t> colours;
        double increment;
    };
    // Chart2 gets two colours because it carries two series, PIP and PEEP.
    const ChartLook looks[] = {
        {ui->Chart3, "RR", kWhite, {kWhite}, 5},
        {ui->Chart1, "VT", kLime, {kLime}, 50},
        {ui->Chart5, "RSBI", kLime, {kLime}, 10},
        {ui->Chart4, "Cdyn", kGrey, {kGrey}, 5},
        {ui->Chart2, "PEEP - PIP", kRed, {kFuchsia, kRed}, 1},
    };
    for (const ChartLook& look : looks) {
        look.chart->SetSeriesColours(look.colours);
        look.chart->SetLeftAxis(QString::fromLatin1(look.title), look.titleColour, look.increment);
        // Every chart's bottom axis spans minutes 0 to kShownMinutes with a step of 5.
        look.chart->SetBottomAxis(0, TrendsAnalysis::kShownMinutes, 5, kSilver);
        look.chart->SetBarWidthPercent(80);
    }
}

TFormTrends::~TFormTrends() = default;

// PEEP and any value outside the enum fall through to the final return, series 1 of Chart2.
TFormTrends::Place TFormTrends::Shows(TrendsAnalysis::Series ring) const
{
    switch (ring) {
    case TrendsAnalysis::kRR:
        return {ui->Chart3, 0};
    case TrendsAnalysis::kVT:
        return {ui->Chart1, 0};
    case TrendsAnalysis::kRSBI:
        return {ui->Chart5, 0};
    case TrendsAnalysis::kCdyn:
        return {ui->Chart4, 0};
    case TrendsAnalysis::kPIP:
        return {ui->Chart2, 0};
    case TrendsAnalysis::kPEEP:
    case TrendsAnalysis::kSeriesCount:
        break;
    }
    return {ui->Chart2, 1};
}

void TFormTrends::Reset()
{
    for (int s = 0; s < TrendsAnalysis::kSeriesCount; ++s) {
        const Place place = Shows(TrendsAnalysis::Series(s));
        place.chart->Clear(place.series);
    }
    // seriesTaken keeps Draw from calling Reset again, drawRequested makes the next tick draw even
    // if the engine has not changed, and clearing shown keeps that draw from being skipped as
    // unchanged.
    seriesTaken = true;
    drawRequested = true;
    shown.reset();
    setWindowTitle(QString());
}

void TFormTrends::Draw()
{
    if (!seriesTaken)
        Reset();
    drawRequested = false;
    const TrendsAnalysis::Frame f = engine.Shown();
    // An equal frame leaves the charts as they are.
    if (shown == f)
        return;
    shown = f;
    for (int s = 0; s < TrendsAnalysis::kSeriesCount; ++s) {
        const Place place = Shows(TrendsAnalysis::Series(s));
        place.chart->Clear(place.series);
        // Bar i is labelled with its absolute minute firstMinute + i.
        for (int i = 0; i < TrendsAnalysis::kShownMinutes; ++i)
            place.chart->Add(place.series, f.values[size_t(s)][size_t(i)], QString::number(f.firstMinute + uint64_t(i)));
    }
}

void TFormTrends::RefreshIfPending()
{
    // TakePending runs on every tick and its result is stored first, so the engine's pending flag
    // is taken even when drawRequested alone would trigger the draw.
    const bool changed = engine.TakePending();
    if (changed || drawRequested)
        Draw();
}
