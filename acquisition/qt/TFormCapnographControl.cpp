/*
 * Runs the CO2 module configuration dialog. The controls are filled from a configuration: the
 * defaults, or what the sensor reports after the saved settings are applied. On Send they are read
 * back through CapnographSettings::FromFields into either a configuration or an error text, then
 * sent to the sensor and saved. The sensor's port is asked from portHandle only at Send. The only
 * accept is a successful send; every other way out goes through reject, which warns that nothing
 * was configured.
 */
#include "acquisition/qt/TFormCapnographControl.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "platform/FormatValue.h"
#include "ui_FormCapnographControl.h"

TFormCapnographControl::TFormCapnographControl(QWidget* owner, const std::string& settingsFileName, double co2Scale_,
                                               const std::string& unitText,
                                               std::function<std::shared_ptr<SerialPort>()> portHandle_)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::FormCapnographControl>()),
      settings(settingsFileName),
      co2Scale(co2Scale_ > 0 ? co2Scale_ : 100.0),
      portHandle(std::move(portHandle_))
{
    ui->setupUi(this);
    setFixedSize(size());
    showWarning = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kCaption), text, QMessageBox::Ok, this);
        box.exec();
    };
    // Only digits can be typed, so a field holds no sign or decimal point, but an empty field can
    // still reach FromFields.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    for (QLineEdit* edit : {ui->Edit2, ui->Edit3, ui->Edit4})
        edit->setValidator(new QRegularExpressionValidator(digits, edit));
    ui->Label3->setText(QString::fromStdString(unitText));

    connect(ui->UpDown1, &QSpinBox::valueChanged, this, &TFormCapnographControl::UpDown1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TFormCapnographControl::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFormCapnographControl::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TFormCapnographControl::Button3Click);
    // Run once so the label matches the spin box before any change.
    UpDown1Click();
}

TFormCapnographControl::~TFormCapnographControl() = default;

void TFormCapnographControl::UpDown1Click()
{
    // The spin box holds the raw value and the label shows value*100/co2Scale: for example, 760
    // with a scale of 200 shows 380.
    const float shown = static_cast<float>(ui->UpDown1->value() * 100.0 / co2Scale);
    ui->Label11->setText(QString::fromStdString(FormatValue(shown, 1)));
}

void TFormCapnographControl::Show(const CapnographConfiguration& c)
{
    // setValue emits valueChanged only when the value changes, so the label is refreshed
    // explicitly.
    ui->UpDown1->setValue(c.pressure);
    UpDown1Click();
    ui->Edit4->setText(QString::number(c.temperature));
    (c.zeroGas == 0 ? ui->RadioButton5 : ui->RadioButton4)->setChecked(true);
    ui->Edit2->setText(QString::number(c.o2Compensation));
    // A balance gas other than 0, 1 or 2 leaves the radio buttons and Edit3 as they were; with 2
    // the agent field shows 0.
    if (c.balanceGas == 0 || c.balanceGas == 1) {
        (c.balanceGas == 0 ? ui->RadioButton1 : ui->RadioButton2)->setChecked(true);
        ui->Edit3->setText(QString::number(c.agent));
    } else if (c.balanceGas == 2) {
        ui->RadioButton3->setChecked(true);
        ui->Edit3->setText(QStringLiteral("0"));
    }
}

void TFormCapnographControl::LoadDefaults() { Show(CapnographConfiguration{}); }

void TFormCapnographControl::ReadFromModule(SerialPort& port)
{
    if (const std::optional<CapnographConfiguration> c = CapnographSettings::ReadFromModule(port))
        Show(*c);
}

bool TFormCapnographControl::ApplySavedSettings(SerialPort& port)
{
    // When the saved settings cannot be applied, the sensor is not read back and the controls keep
    // their values.
    if (!settings.ApplySavedSettings(port))
        return false;
    ReadFromModule(port);
    return true;
}

CapnographSettings::Fields TFormCapnographControl::Fields() const
{
    // Balance gas is 1 for RadioButton2, 2 for RadioButton3 and 0 otherwise, matching Show.
    const int balance = ui->RadioButton2->isChecked() ? 1 : ui->RadioButton3->isChecked() ? 2 : 0;
    return CapnographSettings::FromFields(ui->UpDown1->value(), ui->Edit4->text().toStdString(),
                                          ui->RadioButton5->isChecked() ? 0 : 1, balance,
                                          ui->Edit2->text().toStdString(), ui->Edit3->text().toStdString());
}

bool TFormCapnographControl::SendAndSave(SerialPort* port)
{
    const CapnographSettings::Fields f = Fields();
    // Short-circuits: a field error or a null port returns false before anything is sent.
    return f.configuration && port && settings.SendAndSave(*port, *f.configuration);
}

void TFormCapnographControl::Button2Click()
{
    const CapnographSettings::Fields f = Fields();
    // Checked here first so a bad field shows its own error text instead of the not-saved warning.
    if (!f.configuration) {
        showWarning(QString::fromStdString(f.error));
        return;
    }
    // Without a handle the port is null, so SendAndSave fails and the dialog stays open after the
    // warning.
    const std::shared_ptr<SerialPort> port = portHandle ? portHandle() : nullptr;
    if (SendAndSave(port.get()))
        accept();
    else
        showWarning(QString::fromLatin1(kNotSaved));
}

void TFormCapnographControl::Button3Click() { LoadDefaults(); }

void TFormCapnographControl::Button1Click() { reject(); }

void TFormCapnographControl::reject()
{
    // The warning appears before the dialog closes, for Skip, Esc and the close button alike.
    showWarning(QString::fromLatin1(kSkipped));
    QDialog::reject();
}
