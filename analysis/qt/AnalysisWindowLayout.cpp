#include "analysis/qt/AnalysisWindowLayout.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

AnalysisWindowLayout::AnalysisWindowLayout(QWidget* window_, QLabel* picture_)
    : window(window_), picture(picture_), designSize(picture_->size())
{
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    QPalette black = window->palette();
    black.setColor(QPalette::Window, Qt::black);
    window->setPalette(black);
    window->setAutoFillBackground(true);
    picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void AnalysisWindowLayout::Anchor(QWidget* control, bool bottom, int perMinuteShift)
{
    anchors.push_back({control, control->pos(), bottom, perMinuteShift});
}

void AnalysisWindowLayout::Place(bool perMinute) const
{
    picture->setGeometry(window->rect());
    const int dx = window->width() - designSize.width();
    const int dy = window->height() - designSize.height();
    for (const Anchored& a : anchors) {
        const int shift = perMinute ? a.perMinuteShift : 0;
        a.control->move(a.designPosition + QPoint(dx - shift, a.bottom ? dy : 0));
    }
}
