#pragma once
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "analysis/qt/TLoopPlot.h"
#include "gui/AnalysisWindow.h"

namespace Ui {
class FormLoops;
}

// The "Loops" window: Flow-Volume, Paw-Volume and Pes-Volume loops with their zoom buttons, looks
// read once from the "Loop" section of the settings file. AddSample, MarkBreathStart and
// SetFlowScale may run on the processing thread; everything else on the GUI thread.
class TFormLoops : public QWidget, public IAnalysisWindow
{
    Q_OBJECT

public:
    enum Plot { kFlowVolume, kPawVolume, kPesVolume, kPlotCount };

    TFormLoops(QWidget* owner, const std::string& settingsFileName);
    ~TFormLoops() override;

    void AddSample(int volume, int flow, int paw, int pes);
    void MarkBreathStart(int offset, unsigned onsetAge);
    void SetFlowScale(double scale);
    void SetPenWidth(int width);
    void RedrawAll();

    // IAnalysisWindow: the loops keep their own pen; the main window paces their redraws.
    void SetLineWidth(double) override { SetPenWidth(2); }
    void DrawTick() override { RedrawAll(); }
    void ShowWindow() override
    {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
    }

    int GetZoom(Plot plot) const { return plots[plot]->GetZoom(); }

    // Zoom in (ignored below 1) and zoom out; the next redraw shows it.
    void BitBtn6Click() { ZoomBy(kFlowVolume, -1); }
    void BitBtn8Click() { ZoomBy(kFlowVolume, 1); }
    void BitBtn1Click() { ZoomBy(kPawVolume, -1); }
    void BitBtn2Click() { ZoomBy(kPawVolume, 1); }
    void BitBtn3Click() { ZoomBy(kPesVolume, -1); }
    void BitBtn4Click() { ZoomBy(kPesVolume, 1); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void ZoomBy(Plot plot, int step);

    std::unique_ptr<Ui::FormLoops> ui;
    std::array<std::unique_ptr<TLoopPlot>, kPlotCount> plots;
};
