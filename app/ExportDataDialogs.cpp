/*
 * Builds and runs the Qt dialogs behind two ExportDataCommand hooks: the save dialog and the
 * overwrite prompt. Paths cross between std::string and QString through QFile's file-name
 * encoding. The Make functions only build a dialog, and the Run functions show it modally and
 * translate the result into what the command expects.
 */
#include "app/ExportDataDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

std::unique_ptr<QFileDialog> MakeExportSaveDialog(QWidget* parent, const std::string& folder,
                                                  const std::string& fileName)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Save Study"),
                                                QFile::decodeName(QByteArray::fromStdString(folder)),
                                                QStringLiteral("All Files (*.txt)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own overwrite check would test the name before the command adds ".txt". The command
    // checks the final name itself.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog->selectFile(QFile::decodeName(QByteArray::fromStdString(fileName)));
    return dialog;
}

std::optional<std::string> RunExportSaveDialog(QWidget* parent, const std::string& folder,
                                               const std::string& fileName)
{
    const std::unique_ptr<QFileDialog> dialog = MakeExportSaveDialog(parent, folder, fileName);
    // A rejected dialog, or one with nothing selected, gives no path.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    // Converted back to file-system bytes, the same form as the folder that came in.
    return QFile::encodeName(dialog->selectedFiles().constFirst()).toStdString();
}

std::unique_ptr<QMessageBox> MakeOverwritePrompt(QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QString(),
                                             QString::fromLatin1(ExportDataCommand::kOverwriteText),
                                             QMessageBox::Ok | QMessageBox::Cancel, parent);
    box->setDefaultButton(QMessageBox::Ok);
    // Escape answers Cancel, which the command takes as "show the save dialog again".
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

// exec returns the pressed standard button. Any other value, including a close by some other
// means, maps to Other, which gives the file up.
ExportDataCommand::Answer OverwriteAnswer(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return ExportDataCommand::Answer::Ok;
    case QMessageBox::Cancel:
        return ExportDataCommand::Answer::Cancel;
    default:
        return ExportDataCommand::Answer::Other;
    }
}

ExportDataCommand::Answer RunOverwritePrompt(QWidget* parent)
{
    // The temporary box is destroyed as soon as exec has returned.
    return OverwriteAnswer(MakeOverwritePrompt(parent)->exec());
}
