/*
 * Tests the comment dialog, whose preset buttons come from a Comments section of the settings file
 * and which hands each chosen or typed text to a callback. Typing goes through real key events, so
 * the line edit's own handling of characters and Return is exercised. The last test wires the
 * callback to a study recorder and reads the written file back. This checks which pack each
 * comment lands in and how it is encoded and cut.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/TFormComment.h"
#include "platform/IniFile.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tests/fixtures/TestStudyReader.h"

namespace {

class FormCommentTest : public ::testing::Test
{
protected:
    FormCommentTest()
    {
        QtTestApplication();
        settingsFile = (dir.path() + "/Vantoria_1.38b.ini").toStdString();
    }

    std::unique_ptr<TFormComment> Make(std::function<void(const std::string&)> append)
    {
        return std::make_unique<TFormComment>(nullptr, settingsFile, std::move(append));
    }

    // The edit is looked up by object name on every call, so it always finds the form's current
    // child.
    static QLineEdit* Edit(TFormComment& form) { return form.findChild<QLineEdit*>(QStringLiteral("Edit1")); }

    static void Type(TFormComment& form, const QString& text, bool enter)
    {
        QLineEdit* edit = Edit(form);
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        if (enter) {
            // Return is sent with the text "\r", as a real key press would carry.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(edit, &press);
        }
    }

    QTemporaryDir dir;
    std::string settingsFile;
};

TEST_F(FormCommentTest, PresetButtonsUpToTheFirstEmptyKey)
{
    TIniFile ini(settingsFile);
    // Comment3 is empty, so Comment4 is never read: presets stop at the first empty value.
    for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
             {"Comment1", "Suction"}, {"Comment2", "Recruitment & PEEP"}, {"Comment3", ""}, {"Comment4", "Never read"}})
        ASSERT_TRUE(ini.WriteString("Comments", key, value));

    std::vector<std::string> handed;
    auto form = Make([&](const std::string& text) { handed.push_back(text); });
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Comment"));
    const std::vector<QPushButton*>& buttons = form->PresetButtons();
    ASSERT_EQ(buttons.size(), 2u);
    // Buttons are 40 apart starting at y 80, and the window grows by the same step: 80 + 2 × 40 =
    // 160 for two presets.
    EXPECT_EQ(buttons[0]->geometry(), QRect(8, 80, 319, 25));
    EXPECT_EQ(buttons[1]->geometry(), QRect(8, 120, 319, 25));
    EXPECT_EQ(form->size(), QSize(335, 160));

    form->show();
    buttons[1]->click();
    EXPECT_EQ(handed, std::vector<std::string>{"Recruitment & PEEP"});
    EXPECT_TRUE(form->isHidden());

    // Without presets the window is 80 high.
    ASSERT_TRUE(ini.EraseSection("Comments"));
    // The callback may be empty here because nothing is clicked.
    EXPECT_EQ(Make({})->size(), QSize(335, 80));
}

// OK, the hidden OK and Enter each hand the text once; the text stays, selected, so that typing
// replaces it.
TEST_F(FormCommentTest, TextIsHandedOnceAndStaysSelected)
{
    std::vector<std::string> handed;
    auto form = Make([&](const std::string& text) { handed.push_back(text); });
    form->show();
    Type(*form, QStringLiteral("cough"), true);
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(Edit(*form)->selectedText(), QStringLiteral("cough"));

    form->show();
    // The earlier "cough" is still selected, so typing replaces it; that is why the second text
    // handed is not "coughSuction é".
    Type(*form, QStringLiteral("Suction \u00e9"), false);
    form->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    form->show();
    form->findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    Edit(*form)->clear();
    form->Button1Click();
    // Texts are handed as UTF-8, so é arrives as the two bytes C3 A9.
    EXPECT_EQ(handed, (std::vector<std::string>{"cough", "Suction \xC3\xA9", "Suction \xC3\xA9", ""}));
}

// What is handed during a recording goes with the study file's next pack, each text after a blank,
// cut to the 127 characters of the comment record.
TEST_F(FormCommentTest, CommentsGoIntoTheNextPack)
{
    const std::string path = (dir.path() + "/comment.vant").toStdString();
    StudyRecorder recorder(path);
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(TIniFile(settingsFile).WriteString("Comments", "Comment1", "Suction"));
    auto form = Make([&](const std::string& text) { recorder.AppendComment(text); });
    SyntheticLung lung{SyntheticLungParams{}};
    // recordUpTo pushes synthetic frames until the lung has produced the given number of samples.
    auto recordUpTo = [&](unsigned samples) {
        while (lung.SampleCount() < samples)
            recorder.Frame(lung.Next());
    };

    const QString longText = QStringLiteral("\u00e9") + QString(199, QLatin1Char('x'));
    // Pack n holds samples 64n + 1 to 64n + 64; five whole packs are written.
    recordUpTo(10);
    Type(*form, QStringLiteral("a"), true);
    form->PresetButtons()[0]->click();
    recordUpTo(70);
    Edit(*form)->clear();
    form->Button1Click();
    recordUpTo(200);
    Edit(*form)->setText(longText);
    form->Button1Click();
    recordUpTo(320);
    recorder.Stop();

    const TestStudyReader r(TestStudyReader::LoadFile(path));
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_EQ(r.packs.size(), 5u);
    // In the record, é takes the single byte E9. A leading blank plus 200 characters makes 201,
    // which is cut to 127.
    const std::string expected[] = {"", " a Suction", " ", "", (" \xE9" + std::string(199, 'x')).substr(0, 127)};
    for (size_t p = 0; p < r.packs.size(); ++p) {
        // Entry 6 of each pack's records is the comment record, with type 1 and id 6.
        const TestStudyReader::Record& comment = r.packs[p].records.at(6);
        ASSERT_EQ(comment.type, 1);
        ASSERT_EQ(comment.id, 6);
        EXPECT_EQ(comment.Text(), expected[p]) << "pack " << p;
    }
}

} // namespace
