#pragma once
#include <QString>

#include "app/TPlotCursor.h"
#include "app/TPlotViewOptions.h"
#include "app/plot/qt/PlotStyle.h"

class QImage;
class QPainter;
struct PlotGeometry;

// The two measurement cursors of a strip: picked up, dragged and dropped with the mouse, moved by
// the cursor keys, drawn with their value, name, unit, difference and time texts. Remembers what it
// drew last so that a moved cursor can be wiped.
class TPlotCursorPair
{
public:
    TPlotCursorPair(const PlotGeometry& geometry, const TPlotStyle& style) : g(geometry), style(style) {}

    void MouseDown(int x, bool ctrlHeld);
    void MouseMove(int x, bool ctrlHeld);
    void MouseUp();
    void Clear(TPlotCursor& cursor);
    void ClearBoth();
    void MoveBySamples(int delta, bool rightmost);

    // Draws one cursor with its texts; true when its labels went to the lower row.
    bool Draw(TPlotCursor& cursor, QImage& image);
    void DrawTimeDelta(QImage& image);
    bool IsNearOther(const TPlotCursor& cursor) const;
    void SetLabelsLow(bool low) { labelsLow = low; }
    // For a dragged cursor: the columns that held its last drawing and its texts, a to b, when any
    // lie in the curve area. The cursor then counts as drawn where it is now.
    bool TakeEraseColumns(int which, int& a, int& b);

    void SetViewOptions(TPlotViewOptions* options) { view = options ? options : &ownView; }
    TPlotCursor& A() { return a; }
    TPlotCursor& B() { return b; }
    bool HoverA() const { return hoverA; }
    bool HoverB() const { return hoverB; }
    int LastMouseX() const { return lastMouseX; }
    // Cursor B was last drawn where it is now.
    bool CursorBUnmoved() const { return lastDrawnX[1] == currentX[1]; }

private:
    struct Texts
    {
        int valueWidth = 0;  // value text + 10
        int titleWidth = 0;  // title + 5
        int unitWidth = 0;   // unit text + 5
        int deltaExtent = 0;
        int timeWidth = 0;   // time text + 5
        bool rightHand = false;
    };
    uint32_t SampleOf(const TPlotCursor& c) const;
    void DrawDeltas(QPainter& p, const TPlotCursor& c, Texts& t, int row, bool low, int decimals);

    const PlotGeometry& g;
    const TPlotStyle& style;
    TPlotCursor a;
    TPlotCursor b;
    TPlotCursor* active = &a;
    int lastMouseX = 0;
    bool hoverA = false;
    bool hoverB = false;
    int lastDrawnX[2] = {50, 50};
    int currentX[2] = {50, 50};
    bool labelsLow = false;
    Texts texts[2];
    int timeDeltaExtent = 0;
    TPlotViewOptions ownView;
    TPlotViewOptions* view = &ownView;
};
