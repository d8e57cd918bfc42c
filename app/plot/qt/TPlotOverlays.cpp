#include "app/plot/qt/TPlotOverlays.h"

#include <algorithm>

TPlotOverlays::Looks TPlotOverlays::Compose(const QImage& image, int imageTop, const Looks* before)
{
    Looks l;
    l.a = cursors.Compose(0);
    l.b = cursors.Compose(1);
    // Each cursor text keeps off those drawn before it. The texts of a look as it was before lie
    // where they lay: measuring them again at every update would cost more than the rest of it.
    l.b.keepClear = before && l.a == before->a ? before->b.keepClear : cursors.TextBoxes(l.a, image);
    // The time between the cursors keeps clear of the texts of whichever cursor went to the lower row.
    l.delta = cursors.ComposeTimeDelta(l.a.low || l.b.low);
    if (before && l.b == before->b) {
        l.delta.keepClear = before->delta.keepClear;
    } else {
        l.delta.keepClear = l.b.keepClear;
        for (const QRect& r : cursors.TextBoxes(l.b, image))
            l.delta.keepClear.push_back(r);
    }
    // The event texts keep clear of the cursors' texts.
    if (review.ShowsEventLabels(imageTop))
        l.events = review.EventLabels(image, imageTop, CursorTexts(l, image));
    return l;
}

std::vector<QRect> TPlotOverlays::CursorTexts(const Looks& l, const QImage& image) const
{
    std::vector<QRect> texts = l.delta.keepClear;
    for (const QRect& r : cursors.TextBoxes(l.delta, image))
        texts.push_back(r);
    return texts;
}

std::vector<QRect> TPlotOverlays::DrawnEventTexts(const QImage& image) const
{
    std::vector<QRect> texts;
    for (const TPlotReviewLayer::EventLabel& e : drawn.events)
        texts.push_back(review.TextBox(e, image));
    return texts;
}

bool TPlotOverlays::Same(const Looks& x, const Looks& y, size_t item)
{
    switch (item) {
    case kA:
        return x.a == y.a;
    case kB:
        return x.b == y.b;
    case kDelta:
        return x.delta == y.delta;
    default:
        return item < x.Count() && item < y.Count() && x.events[item - kFirstEvent] == y.events[item - kFirstEvent];
    }
}

ColumnSpan TPlotOverlays::Extent(const Looks& looks, size_t item, const QImage& image) const
{
    switch (item) {
    case kA:
        return cursors.Extent(looks.a, image);
    case kB:
        return cursors.Extent(looks.b, image);
    case kDelta:
        return cursors.Extent(looks.delta, image);
    default:
        return item < looks.Count() ? review.Extent(looks.events[item - kFirstEvent], image) : ColumnSpan{};
    }
}

ColumnSpan TPlotOverlays::Draw(const Looks& looks, size_t item, QImage& image)
{
    switch (item) {
    case kA:
        return cursors.Draw(0, looks.a, image);
    case kB:
        return cursors.Draw(1, looks.b, image);
    case kDelta:
        return cursors.Draw(looks.delta, image);
    default:
        return item < looks.Count() ? review.DrawEventLabel(looks.events[item - kFirstEvent], image) : ColumnSpan{};
    }
}

ColumnRanges TPlotOverlays::DrawAll(QImage& image, int imageTop)
{
    // Painted afresh, as after a change of the strip's looks: every text is measured again.
    drawn = Compose(image, imageTop, nullptr);
    drawnSpans.assign(drawn.Count(), {});
    ColumnRanges covered;
    for (size_t i = 0; i < drawn.Count(); ++i) {
        drawnSpans[i] = Draw(drawn, i, image);
        covered.Add(drawnSpans[i]);
    }
    return covered;
}

void TPlotOverlays::Plan(ColumnRanges& restore, const QImage& image, int imageTop)
{
    planned = Compose(image, imageTop, &drawn);
    const size_t n = std::max(planned.Count(), drawn.Count());
    std::vector<OverlayState> states(n);
    for (size_t i = 0; i < n; ++i) {
        OverlayState& s = states[i];
        s.painted = i < drawnSpans.size() ? drawnSpans[i] : ColumnSpan{};
        s.changed = !Same(planned, drawn, i);
        // Measured only for what is drawn anew: an unchanged overlay lies where it lay.
        s.now = s.changed ? Extent(planned, i, image) : s.painted;
    }
    toDraw = PlanOverlayRepaint(restore, states);
}

ColumnRanges TPlotOverlays::DrawPlanned(QImage& image)
{
    ColumnRanges covered;
    drawnSpans.resize(toDraw.size());
    for (size_t i = 0; i < toDraw.size(); ++i) {
        if (!toDraw[i])
            continue;
        const ColumnSpan span = Draw(planned, i, image);
        drawnSpans[i] = span;
        covered.Add(span);
    }
    drawn = std::move(planned);
    drawnSpans.resize(drawn.Count());
    toDraw.clear();
    return covered;
}
