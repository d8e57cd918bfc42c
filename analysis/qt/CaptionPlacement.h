#pragma once
#include <QRect>
#include <QString>
#include <vector>

// A text as a picture was painted with it, and the box it covers.
struct PaintedCaption
{
    QString text;
    QRect box;
};

// Captions stacked in one column, each wanted at its box: moved as little as they must so that
// each lies inside the area and none covers another (for as long as the area is tall enough).
std::vector<QRect> PlaceCaptionColumn(const std::vector<QRect>& wanted, const QRect& area);
