#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/IniFile.h"

class QPushButton;

namespace Ui {
class FormComment;
}

// The small modeless "Comment" window: a line of free text or one click on a preset comment, handed
// to the study comment that the study file records with its next pack. The presets are read once,
// at construction, from the section Comments of the running program's settings file.
class TFormComment : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 335;
    static constexpr int kPresetButtonHeight = 25;

    // settingsFileName: the running program's settings file. appendStudyComment: the main window's
    // AppendStudyComment.
    TFormComment(QWidget* owner, const std::string& settingsFileName,
                 std::function<void(const std::string& text)> appendStudyComment);
    ~TFormComment() override;

    // OK buttons and Enter in the text field.
    void Button1Click();
    void Edit1KeyPress() { Button1Click(); }
    void PresetButtonClick(QPushButton* button);

    const std::vector<QPushButton*>& PresetButtons() const { return presetButtons; }

private:
    void BuildPresetButtons();
    void Hand(const QString& text);

    std::unique_ptr<Ui::FormComment> ui;
    TIniFile settings;
    std::function<void(const std::string&)> appendStudyComment;
    std::vector<QPushButton*> presetButtons;
};
