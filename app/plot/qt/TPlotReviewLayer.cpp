#include "app/plot/qt/TPlotReviewLayer.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "app/plot/PlotGeometry.h"
#include "app/plot/qt/PlotPainting.h"
#include "app/plot/qt/TPlotCurve.h"
#include "gui/ColorRef.h"
#include "model/StudyData.h"
#include "model/StudyEvent.h"
#include "model/TBreath.h"

using namespace PlotPainting;

namespace {

constexpr TColor kSelectedColour = 0x555555;
constexpr TColor kMarkedTint = 0x200000;
constexpr TColor kInspirationTint = 0x202020;
constexpr TColor kEventColour = 0x969696;

// The breath that holds sample s; the newest breath, which has no next one yet, holds none.
TBreath* BreathAt(const StudyData& study, uint32_t s)
{
    for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext()) {
        const TBreath* next = b->GetNext();
        if (next && b->GetStart() <= s && s < next->GetStart())
            return b;
    }
    return nullptr;
}

}  // namespace

void TPlotReviewLayer::PaintBreathBands(QPainter& p) const
{
    const int w = g.Width();
    const int h = g.Height();
    const int margin = g.leftMargin;
    curve.FillCurveArea(p, margin + 1, w);
    if (!g.source || !breathList)
        return;
    const int64_t ws = g.windowStart;
    const int64_t we = ws + g.VisibleSampleCount();
    const int64_t spp = g.samplesPerPixel;
    const auto column = [&](int64_t s) { return int(std::clamp<int64_t>((s - ws) / spp + margin, -1, w + 1)); };
    TBreath* b = breathList->GetFirstBreath();
    while (b && b->GetStart() < ws)
        b = b->GetNext();
    if (!b)
        return;
    if (b->GetPrevious())
        b = b->GetPrevious();
    for (TBreath* next; b && (next = b->GetNext()) && b->GetStart() < we; b = next) {
        TColor colour = b->IsSelected() ? kSelectedColour : 0x000000;
        if (b->IsMarked())
            colour += kMarkedTint;
        const int64_t start = b->GetStart();
        const int64_t eoi = b->GetEndOfInspiration();
        int x1;
        int xi;
        if (start >= ws) {
            x1 = column(start);
            xi = int(std::clamp<int64_t>((eoi - start) / spp + x1, -1, w + 1));
        } else {
            x1 = margin;
            xi = eoi >= ws ? column(eoi) : margin;
        }
        const int xn = column(next->GetStart());
        // An end of inspiration outside its breath must not paint over the neighbours.
        xi = std::clamp(xi, x1, std::max(x1, xn));
        if (xn > xi)
            p.fillRect(QRect(xi, 0, xn - xi, h), FromColorRef(colour));
        if (xi > x1)
            p.fillRect(QRect(x1, 0, xi - x1, h), FromColorRef(colour + kInspirationTint));
    }
}

void TPlotReviewLayer::DrawEventLabels(QImage& image, int imageTop) const
{
    if (imageTop >= 50 || !g.source || !eventList)
        return;
    const int64_t ws = g.windowStart;
    const int64_t we = ws + g.VisibleSampleCount();
    QPainter p(&image);
    p.setFont(ArialFont(style.cursorFontHeight));
    p.setPen(FromColorRef(kEventColour));
    bool past = false;
    eventList->ForEachEvent([&](const StudyEvent& e) {
        const int64_t pos = e.GetPosition();
        if (past || pos >= we) {
            past = true;
            return;
        }
        if (pos >= ws)
            TextOut(p, int((pos - ws) / g.samplesPerPixel) + g.leftMargin, 14, QString::fromStdString(e.ToText()));
    });
}

void TPlotReviewLayer::SelectBreathAt(int x) const
{
    if (!breathList)
        return;
    const TBreath* hit = BreathAt(*breathList, g.WindowPixelToSample(x));
    for (TBreath* b = breathList->GetFirstBreath(); b; b = b->GetNext())
        b->SetSelected(b == hit);
}

void TPlotReviewLayer::ToggleBreathMarkAt(int x) const
{
    if (!breathList)
        return;
    if (TBreath* b = BreathAt(*breathList, g.WindowPixelToSample(x)))
        b->SetMarked(!b->IsMarked());
}
