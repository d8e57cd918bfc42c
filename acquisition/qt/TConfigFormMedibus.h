#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class TIniFile;

namespace Ui {
class ConfigFormMedibus;
}

// The modal "Settings" dialog: the CO2 display unit, read only at program start, and whether
// acquisition starts by itself, which takes effect at once. Both are kept in section Config of
// the main window's settings file.
class TConfigFormMedibus : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kHeight = 200;
    static constexpr int kButtonTop = 130;
    static constexpr const char* kNotSaved = "The settings could not be saved.";

    // What the dialog reads from and stores in the main window.
    struct Host
    {
        std::function<int()> getAutoStart;
        std::function<void(int)> setAutoStart;
        std::function<bool()> isRecording;
    };

    // settings: the main window's settings object, kept for the dialog's life.
    TConfigFormMedibus(QWidget* owner, TIniFile& settings, Host host, bool reviewProgram);
    ~TConfigFormMedibus() override;

    void FormShow();
    void OkClick();
    void CancelClick();

    // Replaceable for tests: the warning box.
    std::function<void(const QString& text)> showWarning;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::ConfigFormMedibus> ui;
    TIniFile& settings;
    Host host;
    bool reviewProgram;
};
