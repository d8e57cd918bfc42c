#pragma once
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "analysis/TrendsAnalysis.h"
#include "gui/AnalysisWindow.h"

class TBarChart;

namespace Ui {
class FormTrends;
}

// The trends window: the last 60 minute averages of the trends engine as bar charts, one above the
// other: RR, VT, RSBI, Cdyn, and PIP with PEEP. GUI thread only; the engine belongs to the
// application core and is fed at every completed breath.
class TFormTrends : public QWidget, public IAnalysisWindow
{
    Q_OBJECT

public:
    TFormTrends(QWidget* owner, TrendsAnalysis& engine);
    ~TFormTrends() override;

    // The feed of the parameter refresh.
    void AddValue(unsigned id, uint64_t sampleIndex, double value) { engine.AddValue(id, sampleIndex, value); }
    // Empties the six bar series and the caption until the next draw tick; the engine's rings stay.
    void Reset();
    // Rebuilds the bars from the engine.
    void Draw();
    // Draw timer: rebuilds the bars when the engine has changed.
    void RefreshIfPending();

    // The chart and series that show a ring.
    struct Place
    {
        TBarChart* chart;
        int series;
    };
    Place Shows(TrendsAnalysis::Series ring) const;

    // IAnalysisWindow: a new study continues the minute count, so nothing is reset.
    void DrawTick() override { RefreshIfPending(); }
    void ShowWindow() override
    {
        show();
        raise();
    }

private:
    std::unique_ptr<Ui::FormTrends> ui;
    TrendsAnalysis& engine;
    bool seriesTaken = false;
    bool drawRequested = false;
    // What the bars show since the last Reset: most breaths change nothing shown, and the charts
    // are then left alone.
    std::optional<TrendsAnalysis::Frame> shown;
};
