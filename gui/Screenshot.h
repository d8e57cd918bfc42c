#pragma once
#include <QImage>

// Where a screenshot was taken: each window proposes its own file name.
enum class ScreenshotSource
{
    MainWindow,
    Campbell,
    Occlusion,
    LongPause,
    Ptp,
    StressIndex,
    Capnography,
};

// A window's picture, handed to the main window's one save routine.
struct ScreenshotRequest
{
    QImage picture;
    ScreenshotSource source;
};
