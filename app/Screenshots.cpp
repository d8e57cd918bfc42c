/*
 * Saves window pictures as bitmaps under a proposed name: a save dialog asks for the name and any
 * overwrite must be confirmed. The three dialogs are held as replaceable functions that the
 * constructor sets. Save builds the proposed name from the context callback at the moment it is
 * called.
 */
#include "app/Screenshots.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

#include "app/ExportDataDialogs.h"

TScreenshots::TScreenshots(QWidget* owner, bool reviewProgram_, std::function<ScreenshotContext()> context_)
    : reviewProgram(reviewProgram_), context(std::move(context_))
{
    askFileName = [owner](const QString& proposed) {
        // The overwrite prompt is ours, with the ".bmp" the dialog does not know of yet.
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Save Study"), proposed,
                                            QStringLiteral("BMP file (*.BMP)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    confirmOverwrite = [owner] { return RunOverwritePrompt(owner) == ExportDataCommand::Answer::Ok; };
    showError = [owner](const QString& text) { QMessageBox::warning(owner, QString(), text); };
}

void TScreenshots::Save(const ScreenshotRequest& request)
{
    // The context is read on each call, so the name reflects the study at the time of the
    // screenshot.
    const ScreenshotContext c = context();
    SaveBitmapWithPrompt(request.picture,
                         QString::fromStdString(ProposedScreenshotName(request.source, reviewProgram, c)));
}

bool TScreenshots::SaveBitmapWithPrompt(const QImage& picture, const QString& proposedName)
{
    QString name = proposedName;
    for (;;) {
        // Each round passes back the last chosen name, so after a refused overwrite the dialog
        // reopens at that name rather than at the proposal.
        name = askFileName(name);
        if (name.isEmpty())
            return false;
        // Always appended, also to a name that ends with it already.
        const QString file = name + QStringLiteral(".bmp");
        // Declining the overwrite returns to the dialog instead of giving up.
        if (QFileInfo::exists(file) && !confirmOverwrite())
            continue;
        if (picture.save(file, "BMP"))
            return true;
        // A failed save ends with a message rather than asking for another name.
        showError(QString::fromLatin1(kSaveFailed) + file);
        return false;
    }
}
