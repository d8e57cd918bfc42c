/*
 * Draws grouped bars of several series on a black widget. Setters store the axes, colours and bars
 * and ask for a repaint. Every paint, and each of ValueToY, BarRect and PlotRect, lays out afresh
 * through Geometry, which picks the left-axis step and range from the finite bar values and places
 * the plot rectangle. XOf and YOf map slot positions and values into that rectangle, BarRectOf
 * turns one bar into pixels, and the two axis painters share a cache of laid-out label texts.
 */
#include "analysis/qt/TBarChart.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"

namespace {

constexpr int kLabelPixels = 8;
constexpr int kTitlePixels = 11;
constexpr int kTopMargin = 6;
constexpr int kRightMargin = 8;
constexpr int kTick = 3;
constexpr uint32_t kGridColour = 0x303030;
// Size at which the label cache is emptied and started again.
constexpr int kMostLabels = 512;

QFont ChartFont(int pixels) { return LineHeightFont(QFont(), pixels); }

QString AxisNumber(double v)
{
    // No "-0" at the zero line.
    return QString::number(v == 0 ? 0.0 : v, 'g', 10);
}

// Axis and grid lines are one pixel wide and straight: filled, they cost a fraction of a drawn line.
void HorizontalLine(QPainter& g, int x0, int x1, int y, const QColor& c) { g.fillRect(QRect(x0, y, x1 - x0 + 1, 1), c); }
void VerticalLine(QPainter& g, int x, int y0, int y1, const QColor& c) { g.fillRect(QRect(x, y0, 1, y1 - y0 + 1), c); }

// A step that is not a positive number would never end the tick loops.
double UsableStep(double step) { return std::isfinite(step) && step > 0 ? step : 1.0; }

} // namespace

TBarChart::TBarChart(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills the whole widget black first, so Qt need not clear it beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(60, 40);
}

void TBarChart::SetSeriesColours(const std::vector<uint32_t>& colours)
{
    // New colours drop all bars; each series starts empty.
    series.clear();
    for (uint32_t c : colours)
        series.push_back({c, {}});
    update();
}

void TBarChart::SetLeftAxis(const QString& title_, uint32_t titleColour_, double increment)
{
    title = title_;
    titleColour = titleColour_;
    leftIncrement = UsableStep(increment);
    update();
}

void TBarChart::SetBottomAxis(double minimum, double maximum, double increment, uint32_t colour)
{
    bottomMinimum = minimum;
    // A range of no width would make XOf divide by zero, so it is widened to one unit.
    bottomMaximum = maximum > minimum ? maximum : minimum + 1;
    bottomIncrement = UsableStep(increment);
    axisColour = colour;
    update();
}

void TBarChart::SetBarWidthPercent(int percent)
{
    barWidthPercent = std::clamp(percent, 1, 100);
    update();
}

void TBarChart::Clear(int seriesIndex)
{
    // at() throws std::out_of_range for a series index that does not exist.
    series.at(size_t(seriesIndex)).bars.clear();
    update();
}

void TBarChart::Add(int seriesIndex, double value, const QString& label)
{
    series.at(size_t(seriesIndex)).bars.push_back({value, label});
    update();
}

TBarChart::Layout TBarChart::Geometry() const
{
    Layout l;
    // Both limits start at zero, so the zero line is always within the range; NaN and infinite
    // values are left out.
    double lo = 0, hi = 0;
    for (const Series& s : series)
        for (const Bar& b : s.bars)
            if (std::isfinite(b.value)) {
                lo = std::min(lo, b.value);
                hi = std::max(hi, b.value);
            }
    const QFontMetrics labels(ChartFont(kLabelPixels));
    const int top = kTopMargin;
    // Below the plot is room for the bottom labels and their ticks; at least one pixel of plot
    // remains however small the widget.
    const int bottom = std::max(top + 1, height() - labels.height() - kTick - 4);
    // Widen the step by 2, 5, 10, 20, ... times the increment until the labels have room.
    const double room = labels.height() + 4;
    const double multipliers[] = {1, 2, 5};
    double step = leftIncrement;
    for (int k = 0; k < 60; ++k) {
        // k / 3 is integer division, so the factors run 1, 2, 5, 10, 20, 50 and so on. For values
        // up to 23 with increment 1, 14 pixels of room per label and 100 pixels of plot: step 1
        // needs 23 × 14 = 322, step 2 needs 168, and step 5 needs 70 and is kept.
        step = leftIncrement * multipliers[k % 3] * std::pow(10.0, k / 3);
        if (std::ceil((hi - lo) / step) * room <= bottom - top)
            break;
    }
    l.step = step;
    // Continuing the example, the axis runs from 0 to 25; with no bars both ends are 0, so high
    // becomes one step.
    l.low = std::floor(lo / step) * step;
    l.high = std::ceil(hi / step) * step;
    if (l.high <= l.low)
        l.high = l.low + step;
    const int labelWidth = std::max(labels.horizontalAdvance(AxisNumber(l.low)),
                                    labels.horizontalAdvance(AxisNumber(l.high)));
    // Left margin: 2 pixels, the upright title's height, 4 pixels, the wider of the two end
    // labels, the tick and 2 more.
    const int left = 2 + QFontMetrics(ChartFont(kTitlePixels)).height() + 4 + labelWidth + kTick + 2;
    const int right = std::max(left + 1, width() - kRightMargin);
    // Corner points make the rectangle end one pixel before right and bottom; the bottom axis is
    // drawn on the row below it.
    l.plot = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    return l;
}

double TBarChart::XOf(const Layout& l, double x) const
{
    // Slot x lies at its share of the bottom range: with 0 to 60 and a plot 600 pixels wide, x = 3
    // is 30 pixels right of the plot's left edge.
    return l.plot.left() + (x - bottomMinimum) / (bottomMaximum - bottomMinimum) * l.plot.width();
}

double TBarChart::YOf(const Layout& l, double value)
{
    // high is at the top: with 0 to 25 and a plot 100 pixels tall starting at 6, value 5 lies at 6
    // + 80 = 86.
    return l.plot.top() + (l.high - value) / (l.high - l.low) * l.plot.height();
}

int TBarChart::ValueToY(double value) const { return int(std::lround(YOf(Geometry(), value))); }

QRect TBarChart::BarRect(int seriesIndex, int index) const { return BarRectOf(Geometry(), seriesIndex, index); }

QRect TBarChart::BarRectOf(const Layout& l, int seriesIndex, int index) const
{
    if (seriesIndex < 0 || seriesIndex >= SeriesCount() || index < 0 ||
        index >= int(series[size_t(seriesIndex)].bars.size()))
        return {};
    const double value = series[size_t(seriesIndex)].bars[size_t(index)].value;
    if (!std::isfinite(value) || value == 0)
        return {};
    const double x0 = XOf(l, bottomMinimum + index), x1 = XOf(l, bottomMinimum + index + 1);
    // With a 10-pixel slot, 80 percent and two series, the group is 8 pixels and each bar 4, the
    // first starting 1 pixel into the slot and the second 5.
    const double group = (x1 - x0) * barWidthPercent / 100.0;
    const double width = group / SeriesCount();
    const double start = x0 + (x1 - x0 - group) / 2 + seriesIndex * width;
    const int left = int(std::lround(start));
    const int right = std::max(left + 1, int(std::lround(start + width)));
    // Bars run from the zero line to the value, so negative values hang below it; a bar that
    // rounds to no height gives an empty rectangle.
    const int y0 = int(std::lround(YOf(l, 0))), y1 = int(std::lround(YOf(l, value)));
    if (y0 == y1)
        return {};
    return QRect(QPoint(left, std::min(y0, y1)), QPoint(right - 1, std::max(y0, y1) - 1));
}

void TBarChart::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.fillRect(rect(), Qt::black);
    const Layout l = Geometry();
    DrawLeftAxis(g, l);
    // Each series in one call; bars past the bottom axis range are cut at the plot.
    g.setPen(Qt::NoPen);
    std::vector<QRect> bars;
    for (int s = 0; s < SeriesCount(); ++s) {
        bars.clear();
        for (int i = 0; i < int(series[size_t(s)].bars.size()); ++i) {
            // Bars taller than the left axis range are cut as well; a bar left empty is skipped.
            const QRect r = BarRectOf(l, s, i) & l.plot;
            if (!r.isEmpty())
                bars.push_back(r);
        }
        g.setBrush(FromColorRef(series[size_t(s)].colour));
        g.drawRects(bars.data(), int(bars.size()));
    }
    DrawBottomAxis(g, l);
}

const QStaticText& TBarChart::Label(const QString& text)
{
    auto at = labels.find(text);
    if (at == labels.end()) {
        // Emptying the whole cache bounds its size; callers use the returned text before asking
        // for another, since a later call may clear or grow the hash.
        if (labels.size() >= kMostLabels)
            labels.clear();
        QStaticText prepared(text);
        prepared.setTextFormat(Qt::PlainText);
        prepared.prepare(QTransform(), ChartFont(kLabelPixels));
        at = labels.insert(text, prepared);
    }
    return *at;
}

void TBarChart::DrawLeftAxis(QPainter& g, const Layout& l)
{
    const QColor axis = FromColorRef(axisColour);
    const QColor grid = FromColorRef(kGridColour);
    g.setPen(axis);
    g.setFont(ChartFont(kLabelPixels));
    const double span = (l.high - l.low) / l.step;
    // The count is rounded and kept within 0 to 1000, so the loop runs at most 1001 times.
    const int steps = std::isfinite(span) ? std::clamp(int(std::lround(span)), 0, 1000) : 0;
    for (int k = 0; k <= steps; ++k) {
        const double v = l.low + k * l.step;
        const int y = int(std::lround(YOf(l, v)));
        HorizontalLine(g, l.plot.left() + 1, l.plot.right(), y, grid);
        HorizontalLine(g, l.plot.left() - kTick, l.plot.left(), y, axis);
        const QStaticText& text = Label(AxisNumber(v));
        const QSizeF size = text.size();
        // Each label ends 2 pixels left of its tick and is centred on its grid line.
        g.drawStaticText(QPointF(l.plot.left() - kTick - 2 - size.width(), y - size.height() / 2), text);
    }
    VerticalLine(g, l.plot.left(), l.plot.top(), l.plot.bottom() + 1, axis);

    g.save();
    g.setFont(ChartFont(kTitlePixels));
    g.setPen(FromColorRef(titleColour));
    // After the turn, the title's box is centred on the plot's middle and fills the strip that
    // Geometry keeps left of the labels.
    g.translate(2, l.plot.center().y());
    g.rotate(-90);
    const QFontMetrics tm(g.font());
    g.drawText(QRect(-l.plot.height() / 2, 0, l.plot.height(), tm.height()), Qt::AlignCenter, title);
    g.restore();
}

void TBarChart::DrawBottomAxis(QPainter& g, const Layout& l)
{
    const QColor axis = FromColorRef(axisColour);
    g.setPen(axis);
    g.setFont(ChartFont(kLabelPixels));
    const int y = l.plot.bottom() + 1;
    HorizontalLine(g, l.plot.left(), l.plot.right(), y, axis);
    const double span = (bottomMaximum - bottomMinimum) / bottomIncrement;
    // The small epsilon keeps the last tick when the quotient falls just short: 0.3 / 0.1 gives
    // 2.9999999999999996 and still yields 3.
    const int ticks = std::isfinite(span) ? std::clamp(int(std::floor(span + 1e-9)), 0, 1000) : 0;
    const std::vector<Bar>* labelled = SeriesCount() > 0 ? &series[0].bars : nullptr;
    for (int k = 0; k <= ticks; ++k) {
        const double at = bottomMinimum + k * bottomIncrement;
        const int x = int(std::lround(XOf(l, at)));
        VerticalLine(g, x, y, y + kTick, axis);
        // The bar that starts at a tick gives its label, centred on the bar; without bars the
        // tick shows its own number.
        const double index = at - bottomMinimum;
        QString text;
        double centre = at;
        if (labelled && !labelled->empty()) {
            // Ticks past the last bar of the first series keep their tick mark but get no label.
            if (index >= labelled->size())
                continue;
            text = (*labelled)[size_t(index)].label;
            // Series 0 gives the labels, centred half a slot right of the tick.
            centre = at + 0.5;
        } else {
            text = AxisNumber(at);
        }
        const QStaticText& label = Label(text);
        g.drawStaticText(QPointF(XOf(l, centre) - label.size().width() / 2, y + kTick + 1), label);
    }
}
