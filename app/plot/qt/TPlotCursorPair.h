#pragma once
#include <QRect>
#include <QRegion>
#include <QString>
#include <vector>

#include "app/TPlotCursor.h"
#include "app/TPlotViewOptions.h"
#include "app/plot/OverlayRepaint.h"
#include "app/plot/PlotCursors.h"
#include "app/plot/qt/PlotStyle.h"

class QFont;
class QFontMetrics;
class QImage;
class QPainter;
struct PlotGeometry;

// Draws the two measurement cursors of a strip with their value, name, unit, difference and time
// texts, and the time between them. What a drawing shows is first composed as a look: two equal
// looks draw the same pixels, so the strip draws a cursor again only when its look changed or the
// columns under it were painted afresh.
class TPlotCursorPair
{
public:
    // Everything one cursor's drawing depends on.
    struct Look
    {
        bool placed = false;
        int x = -1;
        int width = 0;
        int height = 0;  // of the picture: the time texts stand at its bottom
        int zeroRow = 0; // the time axis, which the texts keep off
        double penWidth = 1.0;
        bool highlighted = false;
        bool low = false;    // labels in the lower row, near the other cursor
        bool names = false;  // signal name and unit at its left
        bool rightHand = false;
        QString unit;
        QString timeUnit;  // with the names, on the time-axis strip
        QString value;
        QString delta;  // on the right-hand cursor with "Deltas"
        QString ratio;  // on the Pes strip's right-hand cursor with "ΔPes/ΔPaw"
        QString time;   // on the time-axis strip
        std::vector<QRect> keepClear;  // the letters of texts drawn before, which its texts keep off
        std::vector<QRect> lines;      // the lines drawn over the strip, its own among them, likewise
        bool operator==(const Look&) const = default;
    };
    // The time between the cursors, along the bottom of the time-axis strip.
    struct TimeDeltaLook
    {
        bool shown = false;
        int ax = 0;
        int bx = 0;
        int width = 0;
        int height = 0;
        int zeroRow = 0;
        double penWidth = 1.0;
        bool labelsLow = false;
        QString rightTime;  // the right-hand cursor's time, which the text keeps clear of
        QString text;
        std::vector<QRect> keepClear;
        std::vector<QRect> lines;
        bool operator==(const TimeDeltaLook&) const = default;
    };

    TPlotCursorPair(const PlotGeometry& geometry, const TPlotStyle& style, PlotCursors& cursors)
        : g(geometry), style(style), cursors(cursors)
    {
    }

    // What cursor `which` (0 A, 1 B) would show now. Composing the Paw strip's right-hand cursor
    // hands its difference on to the Pes strip, which the main window composes after it.
    Look Compose(int which);
    TimeDeltaLook ComposeTimeDelta(bool labelsLow) const;
    // The columns a look's drawing covers; empty for a cursor not placed.
    ColumnSpan Extent(const Look& look, const QImage& image) const;
    ColumnSpan Extent(const TimeDeltaLook& look, const QImage& image) const;
    // The letters of a look's texts, one box each, where its drawing puts them: whole inside the
    // picture, right of the y axis, off the time axis and off the texts the look keeps clear of.
    std::vector<QRect> TextBoxes(const Look& look, const QImage& image) const;
    std::vector<QRect> TextBoxes(const TimeDeltaLook& look, const QImage& image) const;
    // Draws a look over the picture; returns the columns it covers.
    ColumnSpan Draw(int which, const Look& look, QImage& image);
    ColumnSpan Draw(const TimeDeltaLook& look, QImage& image);

    // A hidden airway-pressure strip hands no difference to the esophageal strip.
    void ForgetDeltaPaw();
    void SetViewOptions(TPlotViewOptions* options) { view = options ? options : &ownView; }

    // The texts of the last drawing of cursor `which` (0 A, 1 B); empty where none was drawn.
    struct Drawn
    {
        QString value;
        QString delta;
        QString ratio;
        QString time;       // on the time-axis strip
        QString timeDelta;  // on the time-axis strip, by the right-hand cursor
    };
    const Drawn& DrawnTexts(int which) const { return drawn[which]; }

private:
    // One text of a cursor: where its layout asks for it, and in which font.
    struct Piece
    {
        const QFont* font;
        const QFontMetrics* metrics;
        int x, y;
        QString text;
    };
    // The time between the cursors: its line from (x0, y) to (x1, y).
    struct TimeDeltaLine
    {
        int x0, x1, y;
    };
    static TimeDeltaLine TimeDeltaLineOf(int ax, int bx, int height);
    bool ShowsTimeDelta() const;
    // The lines drawn over the strip: the cursors' and the one of the time between them.
    std::vector<QRect> Lines() const;
    void Fit(std::vector<Piece>& pieces, int x, int width, int height, int zeroRow,
             const std::vector<QRect>& keepClear, const std::vector<QRect>& lines) const;
    QRegion GroundArea(int width, int height, const std::vector<QRect>& lines) const;
    ColumnSpan Lay(const Look& look, const QImage& image, QPainter* p, std::vector<QRect>* texts = nullptr) const;
    ColumnSpan Lay(const TimeDeltaLook& look, const QImage& image, QPainter* p, std::vector<QRect>* texts = nullptr) const;

    const PlotGeometry& g;
    const TPlotStyle& style;
    PlotCursors& cursors;
    Drawn drawn[2];
    TPlotViewOptions ownView;
    TPlotViewOptions* view = &ownView;
};
