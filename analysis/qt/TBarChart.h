#pragma once
#include <QHash>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QPainter;

// A small bar chart on a black ground: one or more bar series side by side in each slot, a bottom
// axis with a fixed range, and a left axis that follows the values, with its title turned upright.
// Bar i of a series stands in the slot from i to i + 1 of the bottom axis. GUI thread only.
class TBarChart : public QWidget
{
    Q_OBJECT

public:
    struct Bar
    {
        double value;
        QString label;
    };

    explicit TBarChart(QWidget* parent = nullptr);

    // Colours are 0x00BBGGRR; one per series, drawn left to right within a slot.
    void SetSeriesColours(const std::vector<uint32_t>& colours);
    // The labels are spaced by at least the increment (a multiple of it when they would crowd).
    void SetLeftAxis(const QString& title, uint32_t titleColour, double increment);
    void SetBottomAxis(double minimum, double maximum, double increment, uint32_t colour);
    // Share of its slot that a slot's bars take together.
    void SetBarWidthPercent(int percent);

    int SeriesCount() const { return int(series.size()); }
    void Clear(int seriesIndex);
    void Add(int seriesIndex, double value, const QString& label);
    const std::vector<Bar>& Bars(int seriesIndex) const { return series.at(size_t(seriesIndex)).bars; }

    // Where a value and a bar are drawn at the present size; an empty rectangle for a bar that does
    // not exist or has no height.
    int ValueToY(double value) const;
    QRect BarRect(int seriesIndex, int index) const;
    QRect PlotRect() const { return Geometry().plot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Series
    {
        uint32_t colour;
        std::vector<Bar> bars;
    };
    struct Layout
    {
        QRect plot;
        double low = 0, high = 1, step = 1; // left axis
    };

    Layout Geometry() const;
    double XOf(const Layout& l, double x) const;
    static double YOf(const Layout& l, double value);
    QRect BarRectOf(const Layout& l, int seriesIndex, int index) const;
    void DrawLeftAxis(QPainter& g, const Layout& l);
    void DrawBottomAxis(QPainter& g, const Layout& l);
    // The laid-out axis label of a text. The minute labels come round again as the hour moves on,
    // so most paints lay out no text at all.
    const QStaticText& Label(const QString& text);

    std::vector<Series> series;
    QString title;
    uint32_t titleColour = 0xFFFFFF;
    double leftIncrement = 1;
    double bottomMinimum = 0, bottomMaximum = 60, bottomIncrement = 5;
    uint32_t axisColour = 0xC0C0C0;
    int barWidthPercent = 80;
    QHash<QString, QStaticText> labels;
};
