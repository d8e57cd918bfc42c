/*
 * Tests the Qt dialogs behind the export hooks. For the overwrite prompt it checks the text, icon
 * and buttons, and which Answer each way of closing it yields. For the save dialog it checks the
 * title, filter, mode, folder and the path it hands back. The Run functions show their dialogs
 * modally, so WhenShown queues a callback that acts on the dialog from inside its own modal loop.
 */
#include "app/ExportDataDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/app/QtTestApplication.h"

namespace fs = std::filesystem;

namespace {

// Acts on the modal dialog of type T once it is shown.
template <class T>
void WhenShown(std::function<void(T&)> act)
{
    // Runs once the event loop is turned. If no dialog of type T is visible yet, it queues itself
    // again, so it keeps polling until the dialog shows.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible())
                return act(*dialog);
        WhenShown<T>(act);
    });
}

} // namespace

TEST(ExportDataDialogs, TheOverwritePromptAsksWithOkAndCancel)
{
    QtTestApplication();
    const std::unique_ptr<QMessageBox> box = MakeOverwritePrompt(nullptr);
    EXPECT_EQ(box->text(), "The file already exist. Do you want to overwirte it?");
    EXPECT_EQ(box->windowTitle(), "");
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);

    const std::pair<QMessageBox::StandardButton, ExportDataCommand::Answer> cases[] = {
        {QMessageBox::Ok, ExportDataCommand::Answer::Ok},
        {QMessageBox::Cancel, ExportDataCommand::Answer::Cancel},
    };
    for (const auto& [button, answer] : cases) {
        // The init-capture copies the structured binding, which a lambda cannot capture by name
        // before C++20.
        WhenShown<QMessageBox>([button = button](QMessageBox& b) { b.button(button)->click(); });
        EXPECT_EQ(RunOverwritePrompt(nullptr), answer);
    }
    WhenShown<QMessageBox>([](QMessageBox& b) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&b, &escape);
    });
    // The Escape key maps to Cancel, so the dialog is shown again.
    EXPECT_EQ(RunOverwritePrompt(nullptr), ExportDataCommand::Answer::Cancel) << "Esc is Cancel";
    // Any button other than Ok or Cancel maps to Other, which gives the file up.
    EXPECT_EQ(OverwriteAnswer(QMessageBox::Close), ExportDataCommand::Answer::Other);
}

// The save dialog proposes the name in the folder and hands back what was chosen; it does not
// prompt for an existing file itself.
TEST(ExportDataDialogs, TheSaveDialogProposesTheNameInTheFolder)
{
    QtTestApplication();
    const fs::path folder = fs::temp_directory_path() / ("exportdialog-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string proposed = "p01 Parameters";

    const std::unique_ptr<QFileDialog> dialog = MakeExportSaveDialog(nullptr, folder.string(), proposed);
    EXPECT_EQ(dialog->windowTitle(), "Save Study");
    EXPECT_EQ(dialog->nameFilters(), QStringList{"All Files (*.txt)"});
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The dialog never asks about an existing file; the overwrite prompt is left to the command.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder.string());

    WhenShown<QFileDialog>([](QFileDialog& d) { QMetaObject::invokeMethod(&d, "accept"); });
    // Accepting keeps the proposed name as it is: the path has no ".txt", which the command adds
    // later.
    EXPECT_EQ(RunExportSaveDialog(nullptr, folder.string(), proposed), (folder / proposed).string());
    WhenShown<QFileDialog>([](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(RunExportSaveDialog(nullptr, folder.string(), proposed), std::nullopt);
    fs::remove_all(folder);
}
