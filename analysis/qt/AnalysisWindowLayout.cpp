/*
 * Keeps an analysis window's picture and controls in place as the window is resized. The
 * constructor records the design size and the picture's design geometry. Anchor records each
 * control's position at the time of the call, and Place moves everything by how far the window has
 * grown past the design size.
 */
#include "analysis/qt/AnalysisWindowLayout.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "gui/WidgetStyle.h"

QImage BlackPicture(QSize size)
{
    // The size is raised to at least 1 by 1, so an empty client area still gets an image to fill.
    QImage picture(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

AnalysisWindowLayout::AnalysisWindowLayout(QWidget* window_, QLabel* picture_, bool pictureFillsWindow_)
    : window(window_), picture(picture_),
      // A picture that fills the window has the client size the controls were laid out for; the
      // window itself may already be larger, held at its minimum size.
      designSize(pictureFillsWindow_ ? picture_->size() : window_->size()), pictureFillsWindow(pictureFillsWindow_),
      pictureDesign(picture_->geometry())
{
    // These hints give a title, system menu, maximize and close buttons, but no minimize button.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    SetBlackBackground(window);
    // With an Ignored size policy, the label's picture does not drive its size; Place sets its
    // geometry.
    picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void AnalysisWindowLayout::Anchor(QWidget* control, bool bottom, int perMinuteShift, bool right)
{
    // Anchor controls while they still stand at their design positions, because Place offsets from
    // the position recorded here.
    anchors.push_back({control, control->pos(), bottom, perMinuteShift, right});
}

void AnalysisWindowLayout::Place(bool perMinute) const
{
    const int dx = window->width() - designSize.width();
    const int dy = window->height() - designSize.height();
    if (pictureFillsWindow)
        picture->setGeometry(window->rect());
    else
        picture->setGeometry(pictureDesign.adjusted(0, 0, dx, dy));
    for (const Anchored& a : anchors) {
        const int shift = perMinute ? a.perMinuteShift : 0;
        // Example: with the window 100 px wider than designed, a right-anchored control at x 400
        // with perMinuteShift 30 moves to x 470 in per-minute mode and to x 500 otherwise.
        a.control->move(a.designPosition + QPoint((a.right ? dx : 0) - shift, a.bottom ? dy : 0));
    }
}
