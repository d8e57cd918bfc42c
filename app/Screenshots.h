#pragma once
#include <QImage>
#include <QString>
#include <functional>

#include "app/ScreenshotName.h"

class QWidget;

// The one save routine of every screenshot: the main window's save dialog with the proposed name,
// ".bmp" appended, the overwrite prompt, the bitmap written. GUI thread only.
class TScreenshots
{
public:
    static constexpr const char* kSaveFailed = "The picture could not be saved: ";

    // context: what the names are made of at the moment of the screenshot.
    TScreenshots(QWidget* owner, bool reviewProgram, std::function<ScreenshotContext()> context);

    // A window's picture under the name its source proposes.
    void Save(const ScreenshotRequest& request);
    // The save dialog until a name is confirmed or the user cancels; false when nothing was saved.
    bool SaveBitmapWithPrompt(const QImage& picture, const QString& proposedName);

    // Replaceable for tests: the save dialog (the chosen name, empty on Cancel), the overwrite
    // prompt (true for OK) and the error message.
    std::function<QString(const QString& proposedName)> askFileName;
    std::function<bool()> confirmOverwrite;
    std::function<void(const QString& text)> showError;

private:
    bool reviewProgram;
    std::function<ScreenshotContext()> context;
};
