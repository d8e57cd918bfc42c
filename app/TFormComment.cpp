#include "app/TFormComment.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/CommentPresets.h"
#include "ui_FormComment.h"

// A plain window rather than a dialog: Enter in the text field must hand the text once, not also
// press a default button, and Esc leaves the window as it is.
TFormComment::TFormComment(QWidget* owner, const std::string& settingsFileName,
                           std::function<void(const std::string&)> appendStudyComment_)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::FormComment>()),
      settings(settingsFileName),
      appendStudyComment(std::move(appendStudyComment_))
{
    ui->setupUi(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TFormComment::Button1Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TFormComment::Button1Click);
    connect(ui->Edit1, &QLineEdit::returnPressed, this, &TFormComment::Edit1KeyPress);
    BuildPresetButtons();
}

TFormComment::~TFormComment() = default;

void TFormComment::BuildPresetButtons()
{
    const std::vector<std::string> presets = CommentPresets::Read(settings);
    for (size_t i = 0; i < presets.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(presets[i]), this);
        button->setObjectName(QStringLiteral("Preset%1").arg(i + 1));
        button->setGeometry(CommentPresets::kLeft, CommentPresets::ButtonTop(static_cast<int>(i)),
                            CommentPresets::ButtonWidth(kClientWidth), kPresetButtonHeight);
        connect(button, &QPushButton::clicked, this, [this, button] { PresetButtonClick(button); });
        presetButtons.push_back(button);
    }
    setFixedSize(kClientWidth, CommentPresets::ClientHeight(static_cast<int>(presets.size())));
}

void TFormComment::Hand(const QString& text)
{
    if (appendStudyComment)
        appendStudyComment(text.toStdString());
    // The text stays, selected, so that the next opening shows it ready to be replaced.
    ui->Edit1->selectAll();
    ui->Edit1->setFocus();
    hide();
}

void TFormComment::Button1Click() { Hand(ui->Edit1->text()); }

void TFormComment::PresetButtonClick(QPushButton* button) { Hand(button->text()); }
