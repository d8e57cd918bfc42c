/*
 * Tests for the save-study dialog, driven entirely in code. Each test builds the dialog through
 * the fixture, which swaps its message box and folder browser for recording lambdas and points it
 * at a fresh settings file. The tests then click its buttons, type into its weight box, and check
 * the layout, the stored save path, the messages shown and the weights handed to the callback. The
 * fixture's lists are filled by those hooks and read back by the tests after each click.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <vector>

#include "app/TFormSaveStudy.h"
#include "platform/IniFile.h"
#include "tests/app/QtTestApplication.h"

namespace {

// Each test gets its own fixture object, so its temporary directory, settings file and recorded
// lists start empty every time.
class FormSaveStudyTest : public ::testing::Test
{
protected:
    FormSaveStudyTest()
    {
        QtTestApplication();
        // The settings file lives in the temporary directory and is not created here, so a test
        // that writes no savePath sees no stored folder.
        settingsFile = (dir.path() + "/Vantoria_1.38b.ini").toStdString();
        // The "studies" folder is created so tests can store it as an existing save path; "gone",
        // used by another test, is never created.
        QDir().mkpath(dir.path() + "/studies");
    }

    // Builds the dialog with a weight callback that appends each handed value to `handed`. The
    // message and browse hooks are replaced so no real window opens during a test. The browse hook
    // records the folder it was opened from and returns `chosenFolder`; leaving that empty acts as
    // a cancelled browser. `review` is passed straight to the constructor.
    std::unique_ptr<TFormSaveStudy> Make(bool review = false)
    {
        auto form = std::make_unique<TFormSaveStudy>(nullptr, settingsFile,
                                                     [this](float kg) { handed.push_back(kg); }, review);
        form->showMessage = [this](const QString& text) { messages.push_back(text); };
        form->browseFolder = [this](const QString& current) {
            browsedFrom = current;
            return chosenFolder;
        };
        return form;
    }


    // Simulates typing: a FocusIn first, then one KeyPress per character that carries only its
    // text, with key code 0. The tests rely on the box turning ',' into '.' and dropping digits
    // past two decimals, e.g. "70.257" ends as "70.25".
    static void TypeWeight(TFormSaveStudy* form, const QString& keys)
    {
        auto* box = Child<QLineEdit>(form, "IbwNumberBox");
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(box, &focus);
        for (QChar c : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    }

    // Removed together with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    std::string settingsFile;
    std::vector<float> handed;
    std::vector<QString> messages;
    // Empty means the browser was cancelled.
    std::optional<QString> chosenFolder;
    QString browsedFrom;
};

} // namespace

TEST_F(FormSaveStudyTest, AcquisitionArrangement)
{
    auto form = Make();
    // With nothing stored, the dialog opens at full height with both lower buttons on the same
    // row.
    EXPECT_EQ(form->size(), QSize(393, 295));
    EXPECT_EQ(Child<QPushButton>(form.get(), "Button2")->y(), 235);
    EXPECT_EQ(Child<QPushButton>(form.get(), "Button3")->y(), 235);
    EXPECT_TRUE(Child<QCheckBox>(form.get(), "CheckBox1")->isHidden());
    EXPECT_TRUE(Child<QCheckBox>(form.get(), "CheckBox2")->isHidden());
    EXPECT_FALSE(Child<QGroupBox>(form.get(), "GroupBox3")->isHidden());
    EXPECT_TRUE(Child<QCheckBox>(form.get(), "CheckBoxSave")->isChecked());
    EXPECT_EQ(form->GetPatientName(), "PatientName");
    EXPECT_TRUE(Child<QLineEdit>(form.get(), "Edit1")->isReadOnly());
    // Nothing stored yet: the documents folder.
    EXPECT_EQ(QString::fromStdString(form->GetSaveFolder()),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_TRUE(QDir(QString::fromStdString(form->GetSaveFolder())).exists());
    EXPECT_TRUE(Child<QPushButton>(form.get(), "Button2")->isDefault());
}

TEST_F(FormSaveStudyTest, ReviewAndExportArrangement)
{
    // In review mode the folder, name and save-study controls are hidden, and the two check boxes
    // start as signals off, breaths on.
    auto form = Make(true);
    for (const char* hidden : {"Button1", "Edit1", "Edit2", "Label2", "Label3", "CheckBoxSave"})
        EXPECT_TRUE(Child<QWidget>(form.get(), hidden)->isHidden()) << hidden;
    EXPECT_FALSE(Child<QCheckBox>(form.get(), "CheckBox1")->isHidden());
    EXPECT_EQ(Child<QCheckBox>(form.get(), "CheckBox1")->y(), 30);
    EXPECT_EQ(Child<QCheckBox>(form.get(), "CheckBox2")->y(), 55);
    EXPECT_EQ(Child<QGroupBox>(form.get(), "GroupBox1")->height(), 90);
    EXPECT_EQ(form->size(), QSize(393, 295));
    EXPECT_FALSE(form->SaveSignals());
    EXPECT_TRUE(form->SaveBreaths());

    // ArrangeForExport also hides GroupBox3, moves Button2 up to y 110 and shrinks the dialog to
    // 150 px high.
    form->ArrangeForExport();
    EXPECT_TRUE(Child<QGroupBox>(form.get(), "GroupBox3")->isHidden());
    EXPECT_EQ(Child<QPushButton>(form.get(), "Button2")->y(), 110);
    EXPECT_EQ(form->size(), QSize(393, 150));

    Child<QCheckBox>(form.get(), "CheckBox1")->click();
    Child<QCheckBox>(form.get(), "CheckBox2")->click();
    form->show();
    // Accepting in review mode hands no weight to the callback, so `handed` stays empty.
    Child<QPushButton>(form.get(), "Button2")->click();
    EXPECT_TRUE(form->Confirmed());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->SaveSignals());
    EXPECT_FALSE(form->SaveBreaths());
    EXPECT_TRUE(handed.empty());
}

TEST_F(FormSaveStudyTest, ChangeFolderShowsAndStoresTheChoice)
{
    const QString studies = dir.path() + "/studies";
    TIniFile(settingsFile).WriteString("General", "savePath", dir.path().toStdString());
    auto form = Make();
    EXPECT_EQ(QString::fromStdString(form->GetSaveFolder()), dir.path());

    // A cancelled browse keeps the stored folder, and the browser still opens from that folder.
    chosenFolder.reset(); // the browser is cancelled
    Child<QPushButton>(form.get(), "Button1")->click();
    EXPECT_EQ(browsedFrom, dir.path());
    EXPECT_EQ(QString::fromStdString(form->GetSaveFolder()), dir.path());

    chosenFolder = studies;
    // A chosen folder is shown in Edit1 and written back to the settings file under the same key.
    Child<QPushButton>(form.get(), "Button1")->click();
    EXPECT_EQ(QString::fromStdString(form->GetSaveFolder()), studies);
    EXPECT_EQ(Child<QLineEdit>(form.get(), "Edit1")->text(), studies);
    EXPECT_EQ(TIniFile(settingsFile).ReadString("General", "savePath", ""), studies.toStdString());
}

TEST_F(FormSaveStudyTest, SaveStudyBoxEnablesTheNameAndFolder)
{
    auto form = Make();
    // One click unchecks the box, disabling the name and folder controls; a second click enables
    // them again.
    Child<QCheckBox>(form.get(), "CheckBoxSave")->click();
    for (const char* name : {"Edit1", "Edit2", "Button1", "Label2", "Label3"})
        EXPECT_FALSE(Child<QWidget>(form.get(), name)->isEnabled()) << name;
    EXPECT_FALSE(form->SaveStudy());
    Child<QCheckBox>(form.get(), "CheckBoxSave")->click();
    for (const char* name : {"Edit1", "Edit2", "Button1", "Label2", "Label3"})
        EXPECT_TRUE(Child<QWidget>(form.get(), name)->isEnabled()) << name;
    EXPECT_TRUE(form->SaveStudy());
}

TEST_F(FormSaveStudyTest, WeightBoxTakesEitherSeparatorAndIsHandedOverOnAcceptedOk)
{
    TIniFile(settingsFile).WriteString("General", "savePath", (dir.path() + "/studies").toStdString());
    auto form = Make();
    auto* box = Child<QLineEdit>(form.get(), "IbwNumberBox");
    EXPECT_EQ(box->text(), "0");
    form->show();

    // The weight 0.4 is refused with a message. The dialog stays visible, nothing is confirmed and
    // nothing is handed over.
    TypeWeight(form.get(), "0,4");
    EXPECT_EQ(box->text(), "0.4");
    Child<QPushButton>(form.get(), "Button2")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Ideal body weight must be higher than 0");
    EXPECT_TRUE(form->isVisible()); // stays open with the entries
    EXPECT_FALSE(form->Confirmed());
    EXPECT_TRUE(handed.empty());

    box->clear();
    TypeWeight(form.get(), "70.257");
    EXPECT_EQ(box->text(), "70.25"); // two decimals at most
    // The test expects IdealBodyWeight() to read 70 here, while the callback later receives the
    // full 70.25.
    EXPECT_EQ(form->IdealBodyWeight(), 70.0f);
    Child<QPushButton>(form.get(), "Button2")->click();
    EXPECT_TRUE(form->Confirmed());
    EXPECT_TRUE(form->SaveStudy());
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], 70.25f);
}

TEST_F(FormSaveStudyTest, MissingFolderKeepsTheDialogOpen)
{
    // The stored path points to a folder that was never created, so OK must fail the folder check
    // even with a valid weight.
    TIniFile(settingsFile).WriteString("General", "savePath", (dir.path() + "/gone").toStdString());
    auto form = Make();
    form->show();
    TypeWeight(form.get(), "70");
    Child<QPushButton>(form.get(), "Button2")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The selected save folder does not exist. Please choose an existing folder.");
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(handed.empty());
}

TEST_F(FormSaveStudyTest, CancelAndEscapeAlwaysCancel)
{
    TIniFile(settingsFile).WriteString("General", "savePath", (dir.path() + "/studies").toStdString());
    auto form = Make();
    form->show();
    TypeWeight(form.get(), "70");
    Child<QPushButton>(form.get(), "Button2")->click();
    ASSERT_TRUE(form->Confirmed());

    // The same dialog is shown again after an accepted OK. Cancel must clear both Confirmed and
    // SaveStudy, not keep the earlier result.
    form->show();
    Child<QPushButton>(form.get(), "Button3")->click();
    EXPECT_FALSE(form->Confirmed());
    EXPECT_FALSE(form->SaveStudy());
    EXPECT_EQ(form->result(), QDialog::Rejected);

    form->show();
    Child<QPushButton>(form.get(), "Button2")->click();
    ASSERT_TRUE(form->Confirmed());
    form->show();
    // Escape is sent straight to the dialog and must reject it just as Cancel does, hiding the
    // window.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form.get(), &escape);
    EXPECT_FALSE(form->Confirmed());
    EXPECT_FALSE(form->SaveStudy());
    EXPECT_FALSE(form->isVisible());
}
