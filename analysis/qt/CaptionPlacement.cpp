#include "analysis/qt/CaptionPlacement.h"

#include <algorithm>
#include <numeric>

std::vector<QRect> PlaceCaptionColumn(const std::vector<QRect>& wanted, const QRect& area)
{
    std::vector<QRect> boxes = wanted;
    for (QRect& b : boxes)
        b.moveLeft(std::max(area.left(), std::min(b.left(), area.right() + 1 - b.width())));
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].top() < boxes[b].top(); });
    // Top down: each below the one above it and below the area's top; then bottom up: each above
    // the one below it and above the area's bottom.
    int lowest = area.top();
    for (size_t i : order) {
        boxes[i].moveTop(std::max(boxes[i].top(), lowest));
        lowest = boxes[i].bottom() + 1;
    }
    int highest = area.bottom();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        QRect& b = boxes[*it];
        b.moveBottom(std::min(b.bottom(), highest));
        highest = b.top() - 1;
    }
    return boxes;
}
