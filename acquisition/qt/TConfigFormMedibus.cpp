/*
 * Runs the settings dialog. Each showing refills the controls from the host callbacks and the
 * settings file. Ok writes the auto-start choice to the host at once, writes both choices to the
 * settings file, and then closes. Any host callback may be empty, and each one is checked before
 * it is called.
 */
#include "acquisition/qt/TConfigFormMedibus.h"

#include <QMessageBox>

#include "acquisition/AcquisitionSettings.h"
#include "platform/IniFile.h"
#include "ui_ConfigFormMedibus.h"

TConfigFormMedibus::TConfigFormMedibus(QWidget* owner, TIniFile& settings_, Host host_, bool reviewProgram_)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::ConfigFormMedibus>()),
      settings(settings_),
      host(std::move(host_)),
      reviewProgram(reviewProgram_)
{
    ui->setupUi(this);
    // "%" is offered by no button; it is only kept when the settings file already holds it.
    ui->RadioButton3->hide();
    showWarning = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        box.exec();
    };
    connect(ui->Ok, &QPushButton::clicked, this, &TConfigFormMedibus::OkClick);
    connect(ui->Cancel, &QPushButton::clicked, this, &TConfigFormMedibus::CancelClick);
}

TConfigFormMedibus::~TConfigFormMedibus() = default;

void TConfigFormMedibus::showEvent(QShowEvent* event)
{
    // Runs before the base showEvent, so the fixed height and the button row at kButtonTop are in
    // place when the dialog appears.
    FormShow();
    QDialog::showEvent(event);
}

void TConfigFormMedibus::FormShow()
{
    setFixedSize(width(), kHeight);
    ui->Ok->move(ui->Ok->x(), kButtonTop);
    ui->Cancel->move(ui->Cancel->x(), kButtonTop);
    ui->Label1->move(ui->Label1->x(), kButtonTop + 5);

    // Checked exactly when the main window starts by itself.
    ui->CheckBox1->setChecked(host.getAutoStart && host.getAutoStart() == 1);
    QRadioButton* units[] = {ui->RadioButton1, ui->RadioButton2, ui->RadioButton3};
    // The stored unit is normalised into an index of the three buttons in the order mmHg, kPa and
    // %, the same order Ok maps back; a stored percent checks the hidden third button.
    units[AcquisitionSettings::NormalisedCo2Unit(AcquisitionSettings::ReadCo2Unit(settings))]->setChecked(true);
    // The unit cannot be changed while recording; an empty isRecording counts as not recording.
    ui->RadioGroup1->setEnabled(!(host.isRecording && host.isRecording()));
}

void TConfigFormMedibus::OkClick()
{
    const bool autoStart = ui->CheckBox1->isChecked();
    if (host.setAutoStart)
        host.setAutoStart(autoStart ? 1 : 0);
    // If neither % nor kPa is checked, the unit is mmHg.
    const int unit = ui->RadioButton3->isChecked()   ? AcquisitionSettings::kPercent
                     : ui->RadioButton2->isChecked() ? AcquisitionSettings::kKPa
                                                     : AcquisitionSettings::kMmHg;
    // A failed write only warns: the dialog is still accepted, and the auto-start already given to
    // the host stays.
    if (!AcquisitionSettings::Write(settings, unit, autoStart, reviewProgram))
        showWarning(QString::fromLatin1(kNotSaved));
    accept();
}

void TConfigFormMedibus::CancelClick() { reject(); }
