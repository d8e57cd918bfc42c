/*
 * The Save Study dialog's Qt side: it builds the widgets, hides and moves them for the acquisition
 * or review program, and passes each button, checkbox and weight-field change on to
 * SaveStudyLogic, which decides and records the outcome. The folder browser and message box are
 * reached through the replaceable browseFolder and showMessage members set in the constructor. The
 * ideal body weight field starts digits-only and switches to two decimals on its first focus, with
 * comma and point both entering '.'. Cancel, Esc and the window's close all go through
 * Button3Click.
 */
#include "app/TFormSaveStudy.h"

#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStandardPaths>

#include "ui_SaveStudyForm.h"

namespace {

constexpr int kClientWidth = 393;

// mkpath creates the folder and any missing parents and leaves an existing one as it is, so the
// default folder handed to the logic exists.
std::string DocumentsFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(path);
    return path.toStdString();
}

std::optional<QString> BrowseForFolder(QWidget* parent, const QString& current)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, QStringLiteral("Select save location"), current);
    // An empty result means the dialog was cancelled; it becomes nothing, and Button1Click then
    // keeps the current folder.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace

TFormSaveStudy::TFormSaveStudy(QWidget* owner, const std::string& settingsFileName,
                               std::function<void(float)> recordBodyWeight, bool reviewProgram_)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::SaveStudyForm>()),
      logic(settingsFileName, DocumentsFolder(), reviewProgram_, std::move(recordBodyWeight)),
      reviewProgram(reviewProgram_)
{
    ui->setupUi(this);
    // The validator is parented to the number box, so Qt deletes it with the widget. It must exist
    // before SetIbwDecimals(0) below, which sets its pattern.
    ibwValidator = new QRegularExpressionValidator(ui->IbwNumberBox);
    ui->IbwNumberBox->setValidator(ibwValidator);
    browseFolder = [this](const QString& current) { return BrowseForFolder(this, current); };
    showMessage = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, this);
        box.exec();
    };

    // The folder field gets the button colour as its background.
    QPalette flat = ui->Edit1->palette();
    flat.setColor(QPalette::Base, flat.color(QPalette::Button));
    ui->Edit1->setPalette(flat);
    ui->Edit1->setText(QString::fromStdString(logic.FolderPath()));
    ui->CheckBox1->hide();
    ui->CheckBox2->hide();
    SetIbwDecimals(0);
    // The filter lets eventFilter catch focus-in and the separator keys of the weight field before
    // the field sees them.
    ui->IbwNumberBox->installEventFilter(this);

    connect(ui->Button1, &QPushButton::clicked, this, &TFormSaveStudy::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TFormSaveStudy::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TFormSaveStudy::Button3Click);
    connect(ui->CheckBoxSave, &QCheckBox::clicked, this, &TFormSaveStudy::CheckBoxSaveClick);
    connect(ui->IbwNumberBox, &QLineEdit::textChanged, this, &TFormSaveStudy::IbwNumberBoxChangeValue);

    // Runs after setupUi, since it hides and moves widgets that exist only from then on.
    ArrangeForProgram();
}

TFormSaveStudy::~TFormSaveStudy() = default;

std::string TFormSaveStudy::GetPatientName() const { return ui->Edit2->text().toStdString(); }

std::string TFormSaveStudy::GetSaveFolder() const { return ui->Edit1->text().toStdString(); }

bool TFormSaveStudy::SaveSignals() const { return ui->CheckBox1->isChecked(); }

bool TFormSaveStudy::SaveBreaths() const { return ui->CheckBox2->isChecked(); }

void TFormSaveStudy::ArrangeForProgram()
{
    if (reviewProgram) {
        ui->CheckBox1->show();
        ui->CheckBox2->show();
        for (QWidget* w : {static_cast<QWidget*>(ui->Button1), static_cast<QWidget*>(ui->Edit1),
                           static_cast<QWidget*>(ui->Edit2), static_cast<QWidget*>(ui->Label2),
                           static_cast<QWidget*>(ui->Label3), static_cast<QWidget*>(ui->CheckBoxSave)})
            w->hide();
        // In review, the two checkboxes move up into rows 30 and 55, where the hidden folder and
        // name widgets were, and the group box shrinks to 90 px.
        ui->CheckBox1->move(ui->CheckBox1->x(), 30);
        ui->CheckBox2->move(ui->CheckBox2->x(), 55);
        ui->GroupBox1->resize(ui->GroupBox1->width(), 90);
    }
    // Both programs put OK and Cancel at y 235 in a 393 × 295 client area; ArrangeForExport later
    // moves them to y 110 and the height to 150.
    ui->Button2->move(ui->Button2->x(), 235);
    ui->Button3->move(ui->Button3->x(), 235);
    setFixedSize(kClientWidth, 295);
}

void TFormSaveStudy::ArrangeForExport()
{
    ui->GroupBox3->hide();
    ui->Button2->move(ui->Button2->x(), 110);
    ui->Button3->move(ui->Button3->x(), 110);
    setFixedSize(kClientWidth, 150);
}

void TFormSaveStudy::Button1Click()
{
    const std::optional<QString> chosen = browseFolder(ui->Edit1->text());
    if (!chosen)
        return;
    ui->Edit1->setText(*chosen);
    logic.FolderChosen(chosen->toStdString());
}

void TFormSaveStudy::Button2Click()
{
    const bool ticked = ui->CheckBoxSave->isChecked();
    // An empty or unparseable weight is passed to the logic as 0.
    switch (logic.Ok(ticked, IbwValue().value_or(0.0f))) {
    case SaveStudyLogic::OkResult::FolderMissing:
        showMessage(QString::fromUtf8(SaveStudyLogic::kFolderMissingText));
        return;
    case SaveStudyLogic::OkResult::WeightNotPositive:
        showMessage(QString::fromUtf8(SaveStudyLogic::kWeightText));
        return;
    case SaveStudyLogic::OkResult::Accepted:
        accept();
        return;
    }
}

void TFormSaveStudy::Button3Click()
{
    logic.Cancel();
    // The base reject is called directly: reject() is overridden to call Button3Click, so calling
    // it here would recurse.
    QDialog::reject();
}

void TFormSaveStudy::reject() { Button3Click(); }

void TFormSaveStudy::CheckBoxSaveClick()
{
    const bool ticked = ui->CheckBoxSave->isChecked();
    logic.CheckBoxSaveClick(ticked);
    // Unticking Save only disables the folder and patient widgets; their text is kept.
    for (QWidget* w : {static_cast<QWidget*>(ui->Edit1), static_cast<QWidget*>(ui->Edit2),
                       static_cast<QWidget*>(ui->Button1), static_cast<QWidget*>(ui->Label2),
                       static_cast<QWidget*>(ui->Label3)})
        w->setEnabled(ticked);
}

void TFormSaveStudy::IbwNumberBoxChangeValue() { logic.IbwNumberBoxChangeValue(IbwValue()); }

void TFormSaveStudy::IbwNumberBoxEnter()
{
    // Only the first focus-in switches to two decimals and clears the field; after that
    // ibwDecimals is 2, so later focus keeps what was typed.
    if (ibwDecimals != 0)
        return;
    SetIbwDecimals(2);
    ui->IbwNumberBox->clear();
}

bool TFormSaveStudy::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->IbwNumberBox) {
        if (event->type() == QEvent::FocusIn) {
            IbwNumberBoxEnter();
        } else if (event->type() == QEvent::KeyPress) {
            // IbwNumberBoxKeyPress: either decimal separator is entered as '.'.
            const auto* key = static_cast<QKeyEvent*>(event);
            // Returning true stops the key from reaching the field, so the validator only ever
            // sees '.' as the separator.
            if (key->text() == QLatin1String(",") || key->text() == QLatin1String(".")) {
                ui->IbwNumberBox->insert(QStringLiteral("."));
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormSaveStudy::showEvent(QShowEvent* event)
{
    // Centres the dialog on the screen's available area at each showing.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TFormSaveStudy::SetIbwDecimals(int decimals)
{
    ibwDecimals = decimals;
    // With decimals 2 the pattern is [0-9]*(\.[0-9]{0,2})?, so "72.5" and "72." pass and "72.555"
    // is refused; with 0 only digits pass.
    const QString pattern = decimals > 0 ? QStringLiteral("[0-9]*(\\.[0-9]{0,%1})?").arg(decimals)
                                         : QStringLiteral("[0-9]*");
    ibwValidator->setRegularExpression(QRegularExpression(pattern));
}

std::optional<float> TFormSaveStudy::IbwValue() const
{
    return SaveStudyLogic::ParseNumberBoxText(ui->IbwNumberBox->text().toStdString());
}
