#pragma once
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QMargins>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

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

// The pixels a font's letters reach below the descent it declares: some faces here draw their
// descenders deeper than they say.
inline int DescenderOverhang(const QFont& font)
{
    const QFontMetricsF m(font);
    return std::max(0, int(std::ceil(m.tightBoundingRect(QStringLiteral("gjpqy")).bottom() - m.descent())));
}

// A label keeps room below its text for the whole of its letters.
inline void SetFont(QWidget* w, const char* family, int pixels)
{
    w->setFont(PixelFont(family, pixels));
    if (auto* label = qobject_cast<QLabel*>(w)) {
        QMargins margins = label->contentsMargins();
        margins.setBottom(DescenderOverhang(label->font()));
        label->setContentsMargins(margins);
    }
}

// A font for painting whose line, ascent and descent together, is the height in pixels: a painted
// text's font height in the windows' drawing code is the height of its line, never the size of
// its letters. Labels, laid out by the forms, take PixelFont. The face (family, weight, style) of
// `font` is kept; its line at 100 pixels is measured once per face and thread.
inline QFont LineHeightFont(QFont font, int pixels)
{
    thread_local std::map<QString, double> lines;
    font.setPixelSize(100);
    const QString face = font.key();
    auto it = lines.find(face);
    if (it == lines.end()) {
        const QFontMetricsF m(font);
        it = lines.emplace(face, m.ascent() + m.descent() > 0 ? m.ascent() + m.descent() : 100.0).first;
    }
    font.setPixelSize(std::max(1, int(std::lround(std::max(pixels, 1) * 100 / it->second))));
    return font;
}

// The same for a family at normal weight.
inline QFont LineHeightFont(const char* family, int pixels) { return LineHeightFont(PixelFont(family, 100), pixels); }

// The black ground of the analysis windows.
inline void SetBlackBackground(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::black);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
