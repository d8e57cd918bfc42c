#pragma once
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "gui/ColorRef.h"

// Text colour (0x00BBGGRR) and pixel-sized font of a window's labels.
inline void SetTextColour(QWidget* w, uint32_t colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, FromColorRef(colour));
    w->setPalette(p);
}

inline void SetFont(QWidget* w, const char* family, int pixels)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    w->setFont(f);
}

// The black ground of the analysis windows.
inline void SetBlackBackground(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::black);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
