#pragma once
#include <QRect>
#include <vector>

#include "app/plot/OverlayRepaint.h"
#include "app/plot/qt/TPlotCursorPair.h"
#include "app/plot/qt/TPlotReviewLayer.h"

class QImage;

// What a strip draws over its curve, in this order: cursor A, cursor B, the time between them and
// the event texts of a review window. It remembers what of it is on the picture and where, so that
// an update draws again only what changed, or what the columns painted afresh under it wiped, each
// once onto clean columns.
class TPlotOverlays
{
public:
    TPlotOverlays(TPlotCursorPair& cursors, const TPlotReviewLayer& review) : cursors(cursors), review(review) {}

    // Over a picture painted afresh: all of them. Returns the columns they cover.
    ColumnRanges DrawAll(QImage& image, int imageTop);
    // Composes what they would show now; adds to `restore` the columns to paint afresh for them.
    void Plan(ColumnRanges& restore, const QImage& image, int imageTop);
    // Once the planned columns are painted afresh: draws the planned ones; returns their columns.
    ColumnRanges DrawPlanned(QImage& image);
    // The letters of the cursors' texts as last drawn, one box each.
    std::vector<QRect> DrawnCursorTexts(const QImage& image) const { return CursorTexts(drawn, image); }
    // The letters of the event texts as last drawn, one box each.
    std::vector<QRect> DrawnEventTexts(const QImage& image) const;

private:
    struct Looks
    {
        TPlotCursorPair::Look a;
        TPlotCursorPair::Look b;
        TPlotCursorPair::TimeDeltaLook delta;
        std::vector<TPlotReviewLayer::EventLabel> events;

        size_t Count() const { return 3 + events.size(); }
    };
    enum
    {
        kA,
        kB,
        kDelta,
        kFirstEvent
    };

    // What they would show now; `before`, when given, the looks last drawn on the same picture.
    Looks Compose(const QImage& image, int imageTop, const Looks* before);
    std::vector<QRect> CursorTexts(const Looks& looks, const QImage& image) const;
    static bool Same(const Looks& x, const Looks& y, size_t item);
    ColumnSpan Extent(const Looks& looks, size_t item, const QImage& image) const;
    ColumnSpan Draw(const Looks& looks, size_t item, QImage& image);

    TPlotCursorPair& cursors;
    const TPlotReviewLayer& review;
    Looks drawn;
    std::vector<ColumnSpan> drawnSpans;  // per item of `drawn`
    Looks planned;
    std::vector<bool> toDraw;
};
