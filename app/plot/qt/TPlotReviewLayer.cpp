/*
 * Paints breath bands across the curve area, lays out the event texts of a review window, and
 * draws them in grey over the curve. It also turns a clicked column into breath selection or
 * marking. Event texts are composed in lines below a fixed top row and kept off the rectangles
 * they are given, which TPlotOverlays fills with the cursors' text boxes. Each event text is then
 * measured or drawn on its own, from its look.
 */
#include "app/plot/qt/TPlotReviewLayer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdint>

#include "app/plot/PlotBreathBands.h"
#include "app/plot/PlotEventLabels.h"
#include "app/plot/PlotGeometry.h"
#include "app/plot/qt/PlotPainting.h"
#include "app/plot/qt/TPlotCurve.h"
#include "gui/ColorRef.h"
#include "model/StudyData.h"
#include "model/StudyEvent.h"
#include "model/TBreath.h"

using namespace PlotPainting;

namespace {

constexpr TColor kEventColour = 0x969696;
constexpr int kEventTextTop = 14;
constexpr int kEventTextGap = 4;

}  // namespace

void TPlotReviewLayer::PaintBreathBands(QPainter& p) const
{
    const int w = g.Width();
    // The background goes down first, so the columns between bands keep the curve-area colour.
    curve.FillCurveArea(p, g.leftMargin + 1, w);
    PaintBandsInColumns(p, g.leftMargin + 1, w);
}

void TPlotReviewLayer::PaintBandsInColumns(QPainter& p, int a, int b) const
{
    // Without a source or a breath list, only the background from PaintBreathBands is left.
    if (!g.source || !breathList)
        return;
    // Nothing of a band lies on the y axis.
    a = std::max(a, g.leftMargin + 1);
    const int h = g.Height();
    const auto fill = [&](int from, int to, TColor colour) {
        from = std::max(from, a);
        to = std::min(to, b);
        if (to > from)
            p.fillRect(QRect(from, 0, to - from, h), FromColorRef(colour));
    };
    // Each band has two parts: expiration fills columns xi .. xn - 1 and inspiration fills x1 ..
    // xi - 1. The fill lambda clips both to [a, b) and skips a part that becomes empty.
    ForEachBreathBand(g, breathList->GetFirstBreath(), [&](const BreathBand& band) {
        fill(band.xi, band.xn, band.expiration);
        fill(band.x1, band.xi, band.inspiration);
    });
}

bool TPlotReviewLayer::ShowsEventLabels(int imageTop) const
{
    // Event texts appear only in window mode, with a source and an event list, and for a picture
    // whose imageTop is below 50.
    return g.IsWindowMode() && imageTop < 50 && g.source && eventList;
}

std::vector<TPlotReviewLayer::EventLabel> TPlotReviewLayer::EventLabels(const QImage& image, int imageTop,
                                                                        const std::vector<QRect>& keepClear) const
{
    std::vector<EventLabel> labels;
    if (!ShowsEventLabels(imageTop))
        return labels;
    const int64_t ws = g.windowStart;
    const int64_t we = ws + g.VisibleSampleCount();
    const QFontMetrics metrics(ArialFont(style.cursorFontHeight), &image);
    // A text that would run into the one before it goes a line lower.
    const int lineHeight = std::max(1, metrics.height());
    // The number of lines is the rows below the top row divided by the line height. For example,
    // height 200, top 14 and line height 16 give 186 / 16 = 11 lines.
    EventLabelLines lines((g.Height() - kEventTextTop) / lineHeight, kEventTextGap, kEventTextTop, lineHeight);
    for (const QRect& r : keepClear)
        if (!r.isEmpty())
            lines.KeepClear({r.left(), r.top(), r.right(), r.bottom()});
    bool past = false;
    eventList->ForEachEvent([&](const StudyEvent& e) {
        const int64_t pos = e.GetPosition();
        // After the first event at or beyond the window's end, each later event returns at once.
        if (past || pos >= we) {
            past = true;
            return;
        }
        if (pos < ws)
            return;
        const QString text = QString::fromStdString(e.ToText());
        // An event 1000 samples into the window, at 4 samples per pixel with a left margin of 40,
        // lands at column 290.
        const int x = int((pos - ws) / g.samplesPerPixel) + g.leftMargin;
        // A text the cursors' texts cover on every line waits until they move away.
        const QRect ink = InkBox(metrics, 0, 0, text);
        const int line = lines.Place(x, metrics.horizontalAdvance(text), ink.top(), ink.bottom());
        // Place returns a negative line when no line is free, and the text is then left out.
        if (line >= 0)
            labels.push_back({x, kEventTextTop + line * lineHeight, text});
    });
    return labels;
}

ColumnSpan TPlotReviewLayer::Extent(const EventLabel& label, const QImage& image) const
{
    return TextColumns(QFontMetrics(ArialFont(style.cursorFontHeight), &image), label.x, label.text);
}

QRect TPlotReviewLayer::TextBox(const EventLabel& label, const QImage& image) const
{
    return InkBox(QFontMetrics(ArialFont(style.cursorFontHeight), &image), label.x, label.y, label.text);
}

ColumnSpan TPlotReviewLayer::DrawEventLabel(const EventLabel& label, QImage& image) const
{
    QPainter p(&image);
    const QFont font = ArialFont(style.cursorFontHeight);
    p.setFont(font);
    p.setPen(FromColorRef(kEventColour));
    const QRect curveArea(QPoint(g.leftMargin + 1, 0), QPoint(g.Width() - 1, g.Height() - 1));
    TextOnGround(p, QFontMetrics(font, &image), label.x, label.y, label.text, curveArea);
    // The columns come from Extent, so what is drawn matches what a plan measured for the same
    // label.
    return Extent(label, image);
}

void TPlotReviewLayer::SelectBreathAt(int x) const
{
    if (!breathList)
        return;
    SelectBreathAtSample(breathList->GetFirstBreath(), g.WindowPixelToSample(x));
}

void TPlotReviewLayer::ToggleBreathMarkAt(int x) const
{
    if (!breathList)
        return;
    ToggleBreathMarkAtSample(breathList->GetFirstBreath(), g.WindowPixelToSample(x));
}
