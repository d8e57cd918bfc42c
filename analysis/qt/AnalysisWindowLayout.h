#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

class QLabel;
class QWidget;

// A black picture to draw on, of the size (at least one pixel each way).
QImage BlackPicture(QSize size);

// The frame of an analysis window: a black window whose picture fills the client area (or keeps its
// distances to the four edges), and controls that keep their distance to the right edge (or to the
// left one) and to the bottom edge when asked as it resizes, moved left by their shift while the
// per-minute box is ticked.
class AnalysisWindowLayout
{
public:
    // The design size of the control positions: the picture's size in the form when it fills the
    // window, else the window's present size.
    AnalysisWindowLayout(QWidget* window, QLabel* picture, bool pictureFillsWindow = true);

    void Anchor(QWidget* control, bool bottom, int perMinuteShift = 0, bool right = true);
    // The picture over the whole client area, the controls in place.
    void Place(bool perMinute) const;

private:
    struct Anchored
    {
        QWidget* control;
        QPoint designPosition;
        bool bottom;
        int perMinuteShift;
        bool right;
    };
    QWidget* const window;
    QLabel* const picture;
    const QSize designSize;
    const bool pictureFillsWindow;
    const QRect pictureDesign;
    std::vector<Anchored> anchors;
};
