/*
 * Adapts the Capnograph start sequence to the window: saved settings and the modal dialog go to
 * the shared configuration dialog, and messages go through a replaceable message box parented to
 * messageParent.
 */
#include "acquisition/qt/CapnographStartUi.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "acquisition/qt/TFormCapnographControl.h"

CapnographStartUi::CapnographStartUi(TFormCapnographControl& dialog_, QWidget* messageParent,
                                     std::function<void()> requestFullRedraw_)
    : dialog(dialog_), requestFullRedraw(std::move(requestFullRedraw_))
{
    // Each call builds and runs a new box modally, so ShowMessage returns only after the user
    // closes it.
    showMessage = [messageParent](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
                        messageParent);
        box.exec();
    };
}

bool CapnographStartUi::ApplySavedSettings(SerialPort& port) { return dialog.ApplySavedSettings(port); }

void CapnographStartUi::ShowCapnographDialog() { dialog.exec(); }

void CapnographStartUi::ShowMessage(const std::string& text) { showMessage(QString::fromStdString(text)); }

void CapnographStartUi::RequestFullRedraw()
{
    // An empty callback makes a redraw request do nothing.
    if (requestFullRedraw)
        requestFullRedraw();
}
