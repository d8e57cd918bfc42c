#pragma once
#include <QWidget>
#include <array>
#include <memory>

#include "analysis/LoopsAnalysis.h"
#include "analysis/qt/TLoopPlot.h"
#include "gui/AnalysisWindow.h"

namespace Ui {
class FormLoops;
}

// The "Loops" window: Flow-Volume, Paw-Volume and Pes-Volume loops with their zoom buttons. It draws
// what its engine collects on the processing thread; GUI thread only.
class TFormLoops : public QWidget, public IAnalysisWindow
{
    Q_OBJECT

public:
    using Plot = LoopsAnalysis::Plot;
    static constexpr Plot kFlowVolume = LoopsAnalysis::kFlowVolume;
    static constexpr Plot kPawVolume = LoopsAnalysis::kPawVolume;
    static constexpr Plot kPesVolume = LoopsAnalysis::kPesVolume;
    static constexpr int kPlotCount = LoopsAnalysis::kPlotCount;

    TFormLoops(QWidget* owner, LoopsAnalysis& loops);
    ~TFormLoops() override;

    void SetPenWidth(int width);
    void RedrawAll();
    // Review program: the loops of the shown breath (breath starts, absolute sample indices).
    void SetLoopBounds(uint32_t previousStart, uint32_t shownStart, uint32_t nextStart)
    {
        loops.SetLoopBounds(previousStart, shownStart, nextStart);
    }

    int GetZoom(Plot plot) const { return plots[plot]->GetZoom(); }

    // Zoom in (ignored below 1) and zoom out; the next redraw shows it.
    void BitBtn6Click() { ZoomBy(kFlowVolume, -1); }
    void BitBtn8Click() { ZoomBy(kFlowVolume, 1); }
    void BitBtn1Click() { ZoomBy(kPawVolume, -1); }
    void BitBtn2Click() { ZoomBy(kPawVolume, 1); }
    void BitBtn3Click() { ZoomBy(kPesVolume, -1); }
    void BitBtn4Click() { ZoomBy(kPesVolume, 1); }

    // IAnalysisWindow: the loops keep their own pen; the main window paces their redraws.
    void SetLineWidth(double) override { SetPenWidth(2); }
    void DrawTick() override { RedrawAll(); }
    void ShowWindow() override
    {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
    }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ZoomBy(Plot plot, int step);

    LoopsAnalysis& loops;
    std::unique_ptr<Ui::FormLoops> ui;
    std::array<std::unique_ptr<TLoopPlot>, kPlotCount> plots;
};
