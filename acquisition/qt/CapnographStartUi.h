#pragma once
#include <QString>
#include <functional>

#include "acquisition/Capnograph.h"

class QWidget;
class TFormCapnographControl;

// The window side of the CO2 sensor's first Start: the CO2-module dialog sends the saved
// configuration and is shown modally; messages appear over the main window.
class CapnographStartUi : public Capnograph::StartUi
{
public:
    CapnographStartUi(TFormCapnographControl& dialog, QWidget* messageParent, std::function<void()> requestFullRedraw);

    bool ApplySavedSettings(SerialPort& port) override;
    void ShowCapnographDialog() override;
    void ShowMessage(const std::string& text) override;
    void RequestFullRedraw() override;

    // Replaceable for tests: the plain message box.
    std::function<void(const QString& text)> showMessage;

private:
    TFormCapnographControl& dialog;
    std::function<void()> requestFullRedraw;
};
