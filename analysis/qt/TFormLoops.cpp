#include "analysis/qt/TFormLoops.h"

#include <QLabel>
#include <QPushButton>

#include "analysis/TruncToInt.h"
#include "platform/IniFile.h"
#include "ui_FormLoops.h"

namespace {
constexpr const char* kSection = "Loop";
constexpr int kStartZoom = 5;

struct PlotKeys
{
    const char* suffix;
    uint32_t colour;
    double xZero, yZero;
    int xTickPixels, yTickPixels, xTickUnit;
    int yTickUnit;          // default, or the fixed unit when not read
    bool yTickUnitFromFile; // Flow-Volume's is fixed
    const char* title;
    double xScale, yScale;
};

constexpr PlotKeys kKeys[TFormLoops::kPlotCount] = {
    {"FV", 0x80FF00, 0.2, 0.6, 25, 21, 100, -10, false, " Flow-Volume", 1.0, 2.0},
    {"PV", 0xC0C080, 0.5, 0.85, 50, 50, 10, 100, true, " Paw-Volume", 8.0, 1.0},
    {"Pes", 0x80FF80, 0.5, 0.85, 50, 50, 10, 100, true, " Pes-Volume", 8.0, 1.0},
};

std::unique_ptr<TLoopPlot> MakePlot(const TIniFile& ini, const PlotKeys& k, QLabel* image)
{
    const auto key = [&](const char* name) { return std::string(name) + k.suffix; };
    const LoopPlotGeometry::Settings s{
        ini.ReadFloat(kSection, key("loopXZero"), k.xZero),
        ini.ReadFloat(kSection, key("loopYZero"), k.yZero),
        ini.ReadInteger(kSection, key("loopXMarkPix"), k.xTickPixels),
        ini.ReadInteger(kSection, key("loopYMarkPix"), k.yTickPixels),
        ini.ReadInteger(kSection, key("loopXMarkUnit"), k.xTickUnit),
        k.yTickUnitFromFile ? ini.ReadInteger(kSection, key("loopYMarkUnit"), k.yTickUnit) : k.yTickUnit,
        k.xScale,
        k.yScale};
    auto plot = std::make_unique<TLoopPlot>(
        image, QString::fromStdString(ini.ReadString(kSection, key("loopTitle"), k.title)),
        uint32_t(ini.ReadInteger(kSection, key("loopColor"), int(k.colour))), s,
        ini.ReadInteger(kSection, "loopFontSize", 16), uint32_t(ini.ReadInteger(kSection, "loopColorAxis", 0x464646)));
    plot->SetZoom(kStartZoom);
    return plot;
}
}

TFormLoops::TFormLoops(QWidget* owner, const std::string& settingsFileName)
    : QWidget(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::FormLoops>())
{
    ui->setupUi(this);
    const TIniFile ini(settingsFileName);
    QLabel* images[kPlotCount] = {ui->Image6, ui->Image7, ui->Image8};
    for (int i = 0; i < kPlotCount; ++i)
        plots[i] = MakePlot(ini, kKeys[i], images[i]);
    connect(ui->BitBtn6, &QPushButton::clicked, this, &TFormLoops::BitBtn6Click);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &TFormLoops::BitBtn8Click);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TFormLoops::BitBtn1Click);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFormLoops::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFormLoops::BitBtn3Click);
    connect(ui->BitBtn4, &QPushButton::clicked, this, &TFormLoops::BitBtn4Click);
}

TFormLoops::~TFormLoops() = default;

void TFormLoops::AddSample(int volume, int flow, int paw, int pes)
{
    plots[kFlowVolume]->AddPoint(500 - volume, -flow);
    plots[kPawVolume]->AddPoint(paw, volume);
    plots[kPesVolume]->AddPoint(pes, volume);
}

void TFormLoops::MarkBreathStart(int offset, unsigned onsetAge)
{
    plots[kFlowVolume]->MarkBreathStart(-offset, onsetAge, true);
    plots[kPawVolume]->MarkBreathStart(offset, onsetAge, false);
    plots[kPesVolume]->MarkBreathStart(offset, onsetAge, false);
}

void TFormLoops::SetFlowScale(double scale)
{
    plots[kFlowVolume]->SetScale(TruncToInt(scale));
}

void TFormLoops::SetPenWidth(int width)
{
    for (auto& p : plots)
        p->SetPenWidth(width);
}

void TFormLoops::RedrawAll()
{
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
    for (QLabel* image : {ui->Image6, ui->Image7, ui->Image8})
        image->clear();
}
