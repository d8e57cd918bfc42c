/*
 * Tests the CO2 unit and auto-start settings dialog against a real settings file in a temporary
 * directory. The fixture hands the dialog a Host of three callbacks: one reads the main window's
 * auto-start value, one sets it, and one reports whether a recording is running. All three read or
 * write fields of the fixture, so each test can set up the main window's state and inspect it
 * afterwards. Warnings are collected instead of shown, and each test checks what the dialog
 * displays, writes to the file and passes back to the main window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "acquisition/qt/TConfigFormMedibus.h"
#include "platform/IniFile.h"
#include "tests/app/QtTestApplication.h"

namespace {

class ConfigFormMedibusTest : public ::testing::Test
{
protected:
    // The comma expression makes sure the Qt application exists before anything else is built. The
    // settings path can use dir.path() only because dir is declared before settings, and members
    // are initialised in declaration order.
    ConfigFormMedibusTest() : settings((QtTestApplication(), dir.path() + "/Vantoria_1.38b.ini").toStdString()) {}

    std::unique_ptr<TConfigFormMedibus> Make(bool review = false)
    {
        // The lambdas capture this, so the form sees changes the test makes to autoStart and
        // recording even after it has been built.
        TConfigFormMedibus::Host host{[this] { return autoStart; }, [this](int v) { autoStart = v; },
                                      [this] { return recording; }};
        auto form = std::make_unique<TConfigFormMedibus>(nullptr, settings, host, review);
        // Warnings go into the vector instead of a message box, so no modal window blocks the test
        // and the texts can be compared.
        form->showWarning = [this](const QString& text) { warnings.push_back(text); };
        return form;
    }


    QByteArray FileBytes() const
    {
        QFile f(QString::fromStdString(settings.FileName()));
        // A file that cannot be opened reads as an empty array, so comparing before and after
        // still works when nothing was ever written.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    TIniFile settings;
    int autoStart = 0;
    bool recording = false;
    std::vector<QString> warnings;
};

TEST_F(ConfigFormMedibusTest, ShownAsTheSettingsFileAndTheMainWindowHoldThem)
{
    struct Case
    {
        const char* co2Unit; // nullptr: no key
        int autoStart;
        const char* checkedUnit;
        bool autoStartChecked;
    };
    // The stored CO2unit picks the checked radio button. "7" and "-1" both fall back to
    // RadioButton1, and "2" checks RadioButton3 even though that button stays hidden. The box is
    // ticked only for a main-window value of 1, so 2 leaves it unticked.
    const Case cases[] = {
        {nullptr, 0, "RadioButton1", false},
        {"1", 1, "RadioButton2", true},
        {"2", 0, "RadioButton3", false}, // checked, yet not shown
        {"7", 2, "RadioButton1", false}, // only 1 starts by itself
        {"-1", 1, "RadioButton1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.co2Unit ? c.co2Unit : "none");
        // The section is never erased between cases, so the case without a key has to come first.
        if (c.co2Unit) {
            ASSERT_TRUE(settings.WriteString("Config", "CO2unit", c.co2Unit));
        }
        autoStart = c.autoStart;
        auto form = Make();
        form->show();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Settings"));
        // Fixed geometry: a window 200 high, both buttons at y 130 and the label at y 135.
        EXPECT_EQ(form->height(), 200);
        EXPECT_EQ(Child<QPushButton>(form.get(), "Ok")->y(), 130);
        EXPECT_EQ(Child<QPushButton>(form.get(), "Cancel")->y(), 130);
        EXPECT_EQ(Child<QLabel>(form.get(), "Label1")->y(), 135);
        EXPECT_TRUE(Child<QRadioButton>(form.get(), c.checkedUnit)->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(form.get(), "RadioButton3")->isHidden());
        EXPECT_EQ(Child<QCheckBox>(form.get(), "CheckBox1")->isChecked(), c.autoStartChecked);
    }
}

TEST_F(ConfigFormMedibusTest, SaveWritesWhatIsChosen)
{
    struct Case
    {
        const char* storedUnit;
        const char* clickUnit; // nullptr: left as shown
        bool tick;
        bool review;
        const char* writtenUnit;
        const char* writtenAutoStart;
        int mainWindowAutoStart;
    };
    // In the second case the hidden "2" survives a save when nothing is clicked. In the last case,
    // review mode passes the tick to the main window (1) but leaves the autoStart key unwritten,
    // so it reads back as "".
    const Case cases[] = {
        {"0", "RadioButton2", true, false, "1", "1", 1},
        {"2", nullptr, false, false, "2", "0", 0}, // "%" is kept
        {"2", "RadioButton1", true, false, "0", "1", 1},
        {"1", nullptr, true, true, "1", "", 1},    // review: autoStart not written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.storedUnit) + (c.review ? " review" : ""));
        // The section is erased so that an autoStart key written by an earlier case cannot make
        // the review case pass.
        ASSERT_TRUE(settings.EraseSection("Config"));
        ASSERT_TRUE(settings.WriteString("Config", "CO2unit", c.storedUnit));
        autoStart = 0;
        auto form = Make(c.review);
        form->show();
        if (c.clickUnit)
            Child<QRadioButton>(form.get(), c.clickUnit)->click();
        Child<QCheckBox>(form.get(), "CheckBox1")->setChecked(c.tick);
        Child<QPushButton>(form.get(), "Ok")->click();
        EXPECT_TRUE(form->isHidden());
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(settings.ReadString("Config", "CO2unit", ""), c.writtenUnit);
        EXPECT_EQ(settings.ReadString("Config", "autoStart", ""), c.writtenAutoStart);
        EXPECT_EQ(autoStart, c.mainWindowAutoStart);
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ConfigFormMedibusTest, DuringARecordingOnlyAutoStartCanChange)
{
    ASSERT_TRUE(settings.WriteString("Config", "CO2unit", "1"));
    recording = true;
    auto form = Make();
    form->show();
    // While recording, both the group and its buttons are disabled, yet OkClick still writes the
    // auto-start tick and leaves CO2unit as stored.
    EXPECT_FALSE(Child<QGroupBox>(form.get(), "RadioGroup1")->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(form.get(), "RadioButton1")->isEnabled());
    auto* tick = Child<QCheckBox>(form.get(), "CheckBox1");
    EXPECT_TRUE(tick->isEnabled());
    tick->click();
    form->OkClick();
    EXPECT_EQ(settings.ReadString("Config", "CO2unit", ""), "1");
    EXPECT_EQ(settings.ReadString("Config", "autoStart", ""), "1");

    // Once the recording has stopped the units can be chosen again.
    recording = false;
    // Showing the form again re-checks the recording state, so the group's enabled state is
    // decided on each show, not once at construction.
    form->show();
    EXPECT_TRUE(Child<QGroupBox>(form.get(), "RadioGroup1")->isEnabled());
}

TEST_F(ConfigFormMedibusTest, CancelLeavesTheSettingsFileUntouched)
{
    ASSERT_TRUE(settings.WriteString("Config", "CO2unit", "2"));
    ASSERT_TRUE(settings.WriteString("View", "units", "1"));
    // A byte-for-byte comparison also catches rewrites that would leave the values unchanged, and
    // covers the unrelated View section.
    const QByteArray before = FileBytes();
    autoStart = 1;
    auto form = Make();
    form->show();
    Child<QRadioButton>(form.get(), "RadioButton2")->click();
    Child<QCheckBox>(form.get(), "CheckBox1")->setChecked(false);
    Child<QPushButton>(form.get(), "Cancel")->click();
    EXPECT_TRUE(form->isHidden());
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(autoStart, 1);
    // Opened again, it shows what is stored, not what was clicked.
    form->show();
    EXPECT_TRUE(Child<QRadioButton>(form.get(), "RadioButton3")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(form.get(), "CheckBox1")->isChecked());
}

TEST_F(ConfigFormMedibusTest, SettingsFileThatCannotBeWrittenIsTold)
{
    // The subdirectory "missing" is never created, so writing to this file fails.
    TIniFile unwritable((dir.path() + "/missing/Vantoria_1.38b.ini").toStdString());
    // An empty recording callback is passed here; the test relies on the form coping with it when
    // shown and saved.
    TConfigFormMedibus form(nullptr, unwritable, {[] { return 0; }, [this](int v) { autoStart = v; }, {}}, false);
    form.showWarning = [this](const QString& text) { warnings.push_back(text); };
    form.show();
    Child<QCheckBox>(&form, "CheckBox1")->setChecked(true);
    form.OkClick();
    // Exactly one warning is given, even though both keys fail to write.
    EXPECT_EQ(warnings, std::vector<QString>{QString::fromLatin1(TConfigFormMedibus::kNotSaved)});
    // The failed save still hands the ticked value to the main window and closes the dialog.
    EXPECT_EQ(autoStart, 1); // still taken for this run
    EXPECT_TRUE(form.isHidden());
}

} // namespace
