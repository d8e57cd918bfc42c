#pragma once
#include <QPoint>
#include <QSize>
#include <vector>

class QLabel;
class QWidget;

// The frame of an analysis window: a black window whose picture fills the client area, and controls
// that keep their distance to the right edge (and to the bottom edge when asked) as it resizes,
// moved left by their shift while the per-minute box is ticked.
class AnalysisWindowLayout
{
public:
    // The picture's size in the form is the client size the control positions were laid out for;
    // the window itself may already be larger, held at its minimum size.
    AnalysisWindowLayout(QWidget* window, QLabel* picture);

    void Anchor(QWidget* control, bool bottom, int perMinuteShift = 0);
    // The picture over the whole client area, the controls in place.
    void Place(bool perMinute) const;

private:
    struct Anchored
    {
        QWidget* control;
        QPoint designPosition;
        bool bottom;
        int perMinuteShift;
    };
    QWidget* const window;
    QLabel* const picture;
    const QSize designSize;
    std::vector<Anchored> anchors;
};
