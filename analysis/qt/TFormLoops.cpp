/*
 * Holds the loops window's three loop plots. Each plot is drawn into one of three picture labels,
 * using the geometry and looks its engine gives for that plot. Six buttons step the zooms, and
 * each redraw happens only while the window is visible.
 */
#include "analysis/qt/TFormLoops.h"

#include <QLabel>
#include <QPushButton>

#include "ui_FormLoops.h"

TFormLoops::TFormLoops(QWidget* owner, LoopsAnalysis& loops_)
    : QWidget(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      loops(loops_), ui(std::make_unique<Ui::FormLoops>())
{
    ui->setupUi(this);
    // Listed in plot order, so label i pairs with Plot(i) below.
    QLabel* images[kPlotCount] = {ui->Image6, ui->Image7, ui->Image8};
    for (int i = 0; i < kPlotCount; ++i) {
        const auto plot = Plot(i);
        plots[size_t(i)] = std::make_unique<TLoopPlot>(images[i], loops.Geometry(plot), loops.PlotLooks(plot));
    }
    connect(ui->BitBtn6, &QPushButton::clicked, this, &TFormLoops::BitBtn6Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &TFormLoops::BitBtn8Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFormLoops::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFormLoops::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFormLoops::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFormLoops::BitBtn4Click);
}

TFormLoops::~TFormLoops() = default;

void TFormLoops::SetPenWidth(int width)
{
    for (auto& p : plots)
        p->SetPenWidth(width);
}

void TFormLoops::RedrawAll()
{
    // A hidden window draws nothing; the first tick after it is shown draws all three plots.
    if (!isVisible())
        return;
    for (auto& p : plots)
        p->Draw();
}

void TFormLoops::ZoomBy(Plot plot, int step)
{
    plots[plot]->SetZoom(plots[plot]->GetZoom() + step);
}

void TFormLoops::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Empties the labels, so no picture stays at its old size until the next RedrawAll paints them
    // again.
    for (QLabel* image : {ui->Image6, ui->Image7, ui->Image8})
        image->clear();
}
