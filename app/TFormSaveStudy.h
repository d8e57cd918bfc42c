#pragma once
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/SaveStudyLogic.h"

class QRegularExpressionValidator;

namespace Ui {
class SaveStudyForm;
}

// The modal dialog shown at Start (save or not, patient name, folder, ideal body weight) and, in the
// review program, as the choice of what Export Data writes.
class TFormSaveStudy : public QDialog
{
    Q_OBJECT

public:
    // settingsFileName: the running program's settings file. recordBodyWeight receives the ideal body
    // weight of an accepted OK (acquisition program).
    TFormSaveStudy(QWidget* owner, const std::string& settingsFileName, std::function<void(float)> recordBodyWeight,
                   bool reviewProgram);
    ~TFormSaveStudy() override;

    std::string GetPatientName() const;
    std::string GetSaveFolder() const;
    bool SaveSignals() const;
    bool SaveBreaths() const;
    bool SaveStudy() const { return logic.SaveStudy(); }
    bool Confirmed() const { return logic.Confirmed(); }
    float IdealBodyWeight() const { return logic.IdealBodyWeight(); }

    // Export Data, before each showing: without the patient group, buttons at y 110, client height 150.
    void ArrangeForExport();

    // Replaceable for tests: the folder browser (the chosen folder, or nothing) and the message box.
    std::function<std::optional<QString>(const QString& current)> browseFolder;
    std::function<void(const QString& text)> showMessage;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void CheckBoxSaveClick();
    void IbwNumberBoxChangeValue();
    void IbwNumberBoxEnter();

    // Esc and the window's close both mean Cancel.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ArrangeForProgram();
    void SetIbwDecimals(int decimals);
    std::optional<float> IbwValue() const;

    std::unique_ptr<Ui::SaveStudyForm> ui;
    SaveStudyLogic logic;
    bool reviewProgram;
    QRegularExpressionValidator* ibwValidator;
    int ibwDecimals = 0;
};
