#pragma once
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>

#include "gui/AnalysisWindow.h"
#include "gui/ColorRef.h"

// Pixels of one colour (0x00BBGGRR) in a window's picture, or in a part of it; with a tolerance,
// those whose every channel is within it of the colour's (antialiased lines).
inline int CountPixels(const QImage& picture, uint32_t colour, int tolerance = 0,
                       std::optional<QRect> part = std::nullopt)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect area = part ? part->intersected(image.rect()) : image.rect();
    const QRgb wanted = FromColorRef(colour).rgb();
    const auto near = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            n += near(qRed(c), qRed(wanted)) && near(qGreen(c), qGreen(wanted)) && near(qBlue(c), qBlue(wanted));
        }
    return n;
}

// The columns from .. to - 1 of a picture, for CountPixels.
inline QRect Columns(const QImage& picture, int from, int to)
{
    return QRect(QPoint(from, 0), QPoint(to - 1, picture.height() - 1));
}

// What a window's screenshot button hands to the main window's save routine.
struct TakenScreenshot
{
    QSize size;
    std::optional<ScreenshotSource> source;

    std::function<void(const ScreenshotRequest&)> Service()
    {
        return [this](const ScreenshotRequest& r) {
            size = r.picture.size();
            source = r.source;
        };
    }
};
