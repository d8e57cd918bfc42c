#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "acquisition/CapnographSettings.h"

class SerialPort;

namespace Ui {
class FormCapnographControl;
}

// The modal "CO2 Module Configuration" dialog: the CO2 sensor's instrument parameters and
// compensations, sent to the sensor and kept in the section Capnograph of the settings file.
// One instance for the program's life; shown at the first Start, before the sensor streams.
class TFormCapnographControl : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kCaption = "CO2 Sensor";
    static constexpr const char* kNotSaved = "The CO2 module configuration could not be saved.";
    static constexpr const char* kSkipped =
        "IMPORTANT:\nThe CO2 module was not configured and the changes were not saved.";

    // settingsFileName: the program's settings file; co2Scale: the main window's CO2 counts per
    // display unit; unitText: the unit text of EtCO2; portHandle: the sensor's port, or null.
    TFormCapnographControl(QWidget* owner, const std::string& settingsFileName, double co2Scale,
                           const std::string& unitText, std::function<std::shared_ptr<SerialPort>()> portHandle);
    ~TFormCapnographControl() override;

    // The saved configuration to the sensor, then the controls from what it holds.
    bool ApplySavedSettings(SerialPort& port);
    // The controls from what the sensor holds; unchanged when it does not answer.
    void ReadFromModule(SerialPort& port);
    // The controls' values to the sensor, and saved when it took them; false (nothing sent) for
    // a bad field or no port.
    bool SendAndSave(SerialPort* port);
    void LoadDefaults();

    void UpDown1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // Esc and the window's close are Skip.
    void reject() override;

    // Replaceable for tests: the warning box (caption "CO2 Sensor").
    std::function<void(const QString& text)> showWarning;

private:
    CapnographSettings::Fields Fields() const;
    void Show(const CapnographConfiguration& c);

    std::unique_ptr<Ui::FormCapnographControl> ui;
    CapnographSettings settings;
    double co2Scale;
    std::function<std::shared_ptr<SerialPort>()> portHandle;
};
