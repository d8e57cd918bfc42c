#pragma once
#include <QFont>
#include <QFontMetricsF>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gui/ColorRef.h"

// Text colour (0x00BBGGRR) and pixel-sized font of a window's labels.
inline void SetTextColour(QWidget* w, uint32_t colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, FromColorRef(colour));
    w->setPalette(p);
}

// A font of the family at a height in pixels (at least 1), for labels and for painting.
inline QFont PixelFont(const char* family, int pixels)
{
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(std::max(pixels, 1));
    f.setWeight(QFont::Normal);
    return f;
}

inline void SetFont(QWidget* w, const char* family, int pixels) { w->setFont(PixelFont(family, pixels)); }

// A font of the family whose line, ascent and descent together, is the height in pixels: a painted
// font's height in the windows' drawing code means that line, not the size of the letters.
inline QFont LineHeightFont(const char* family, int pixels)
{
    constexpr int kProbe = 100;
    QFont f = PixelFont(family, kProbe);
    const QFontMetricsF m(f);
    const double line = m.ascent() + m.descent();
    f.setPixelSize(std::max(1, int(std::lround(std::max(pixels, 1) * kProbe / (line > 0 ? line : kProbe)))));
    return f;
}

// The black ground of the analysis windows.
inline void SetBlackBackground(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::black);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
