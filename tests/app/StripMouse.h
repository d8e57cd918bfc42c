#pragma once
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

// A left click at column x of a strip image, as the mouse gives it: a move there, press, release.
inline void ClickStrip(QWidget* image, int x, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF at(x, image->height() / 2);
    const QPointF global = image->mapToGlobal(at);
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, modifiers);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, modifiers);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(image, &move);
    QCoreApplication::sendEvent(image, &press);
    QCoreApplication::sendEvent(image, &release);
}
