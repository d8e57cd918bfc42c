#pragma once
#include <QRect>
#include <QString>
#include <vector>

#include "app/plot/OverlayRepaint.h"

class QImage;
class QPainter;
class StudyData;
class TPlotCurve;
struct PlotGeometry;
struct TPlotStyle;

// What a strip shows of a loaded study besides its curve: the breath bands behind it (selected and
// marked breaths tinted, inspiration lighter), the study's event texts, and the breath under the
// mouse selected or marked.
class TPlotReviewLayer
{
public:
    TPlotReviewLayer(const PlotGeometry& geometry, const TPlotStyle& style, const TPlotCurve& curve,
                     const StudyData* breathList, const StudyData* eventList)
        : g(geometry), style(style), curve(curve), breathList(breathList), eventList(eventList)
    {
    }

    // The curve area's background: black with the bands of the shown breaths.
    void PaintBreathBands(QPainter& p) const;
    // The bands alone, within columns a .. b - 1 (a column redraw keeps them).
    void PaintBandsInColumns(QPainter& p, int a, int b) const;
    // One event text of the window, at its sample's column.
    struct EventLabel
    {
        int x;
        int y;  // texts of events close together go on lines below one another
        QString text;
        bool operator==(const EventLabel&) const = default;
    };
    // Only the top strip of a review window carries event texts: imageTop is the strip's top in the
    // strip area.
    bool ShowsEventLabels(int imageTop) const;
    // The event texts of a review window, clear of the letters of the other texts drawn over it.
    std::vector<EventLabel> EventLabels(const QImage& image, int imageTop, const std::vector<QRect>& keepClear = {}) const;
    // The columns an event text covers, the pixels its letters cover, and the text drawn over the
    // picture.
    ColumnSpan Extent(const EventLabel& label, const QImage& image) const;
    QRect TextBox(const EventLabel& label, const QImage& image) const;
    ColumnSpan DrawEventLabel(const EventLabel& label, QImage& image) const;
    void SelectBreathAt(int x) const;
    void ToggleBreathMarkAt(int x) const;

private:
    const PlotGeometry& g;
    const TPlotStyle& style;
    const TPlotCurve& curve;
    const StudyData* breathList;
    const StudyData* eventList;
};
