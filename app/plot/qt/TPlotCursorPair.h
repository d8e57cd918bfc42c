#pragma once
#include <QString>

#include "app/TPlotCursor.h"
#include "app/TPlotViewOptions.h"
#include "app/plot/PlotCursors.h"
#include "app/plot/qt/PlotStyle.h"

class QImage;
class QPainter;
struct PlotGeometry;

// Draws the two measurement cursors of a strip with their value, name, unit, difference and time
// texts. Remembers what it drew last so that a dragged cursor can be wiped.
class TPlotCursorPair
{
public:
    TPlotCursorPair(const PlotGeometry& geometry, const TPlotStyle& style, PlotCursors& cursors)
        : g(geometry), style(style), cursors(cursors)
    {
    }

    // Draws one cursor with its texts; true when its labels went to the lower row.
    bool Draw(TPlotCursor& cursor, QImage& image);
    void DrawTimeDelta(QImage& image);
    void SetLabelsLow(bool low) { labelsLow = low; }
    // For a cursor being dragged or moved since its last drawing: the columns that held that
    // drawing and its texts, a to b, when any lie in the curve area. The cursor then counts as
    // drawn where it is now.
    bool TakeEraseColumns(int which, int& a, int& b);
    // After a mouse move: where the dragged cursor is now, for the next wipe.
    void NoteDragged();
    // A hidden airway-pressure strip hands no difference to the esophageal strip.
    void ForgetDeltaPaw();

    void SetViewOptions(TPlotViewOptions* options) { view = options ? options : &ownView; }
    // Cursor B was last drawn where it is now.
    bool CursorBUnmoved() const { return lastDrawnX[1] == currentX[1]; }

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
    struct Texts
    {
        int valueWidth = 0;  // of the value text
        int titleWidth = 0;
        int unitWidth = 0;
        int deltaExtent = 0;
        int timeWidth = 0;
        bool rightHand = false;
    };
    void DrawDeltas(QPainter& p, const TPlotCursor& c, Texts& t, Drawn& d, int row, bool low, int decimals);

    const PlotGeometry& g;
    const TPlotStyle& style;
    PlotCursors& cursors;
    int lastDrawnX[2] = {50, 50};
    int currentX[2] = {50, 50};
    bool labelsLow = false;
    Texts texts[2];
    Drawn drawn[2];
    int timeDeltaExtent = 0;
    TPlotViewOptions ownView;
    TPlotViewOptions* view = &ownView;
};
