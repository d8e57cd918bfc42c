#pragma once
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "gui/AnalysisWindow.h"
#include "gui/ColorRef.h"

// Pixels of exactly one colour (0x00BBGGRR) in a window's picture.
inline int CountPixels(const QImage& picture, uint32_t colour)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = FromColorRef(colour).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == wanted;
    return n;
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
