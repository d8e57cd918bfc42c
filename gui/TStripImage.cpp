/*
 * Keeps an off-screen RGB32 picture the size of the widget and copies only the repainted region of
 * it to the screen. Mouse, enter and leave events go out as signals that carry the integer x. Each
 * new or cleared picture increments the generation counter, so a painter can tell that its earlier
 * marks are gone.
 */
#include "gui/TStripImage.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

TStripImage::TStripImage(QWidget* parent) : QWidget(parent)
{
    // Every paint request is covered from the picture, so Qt need not clear behind the widget
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    SetImageSize(1, 1);
}

void TStripImage::SetImageSize(int width, int height)
{
    // A zero or negative size becomes 1 pixel. An unchanged size keeps both the picture and the
    // generation.
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (image.width() == width && image.height() == height)
        return;
    image = QImage(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    ++generation;
}

void TStripImage::ClearPicture()
{
    image.fill(Qt::black);
    ++generation;
}

void TStripImage::ShowImage()
{
    if (isHidden())
        setVisible(true);
    update();
}

void TStripImage::ShowImage(const QRegion& changed)
{
    if (isHidden())
        setVisible(true);
    update(changed);
}

void TStripImage::HideImage()
{
    if (!isHidden())
        setVisible(false);
}

void TStripImage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Only what changed goes to the screen.
    for (const QRect& r : event->region())
        painter.drawImage(r.topLeft(), image, r);
}

void TStripImage::resizeEvent(QResizeEvent*)
{
    SetImageSize(width(), height());
    // Resized fires after the picture already matches the new size, even when the size did not
    // change.
    Q_EMIT Resized();
}

void TStripImage::mouseMoveEvent(QMouseEvent* event)
{
    Q_EMIT MouseMoved(int(event->position().x()), event->modifiers());
}

void TStripImage::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT MousePressed(int(event->position().x()), event->button(), event->modifiers());
}

void TStripImage::mouseReleaseEvent(QMouseEvent* event)
{
    Q_EMIT MouseReleased(int(event->position().x()), event->button(), event->modifiers());
}

void TStripImage::enterEvent(QEnterEvent*) { Q_EMIT Entered(); }

void TStripImage::leaveEvent(QEvent*) { Q_EMIT Left(); }
