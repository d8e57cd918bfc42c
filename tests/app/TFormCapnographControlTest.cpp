/*
 * Tests the CO2 module configuration dialog against a simulated capnograph reached through a real
 * serial port opened on the simulator's slave path. SetUp plugs in and starts the simulator, opens
 * the port and configures it. The form reaches the sensor only through a callback that returns
 * that shared port, so the tests can swap, unplug or close the sensor underneath it. The tests
 * follow entered values into the sensor and into the settings file, check how bad input, a silent
 * sensor and Skip are handled, and finally run the whole first start through the Capnograph
 * object. In that run the dialog is shown modally before the sensor begins to stream.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <vector>

#include "acquisition/Capnograph.h"
#include "acquisition/CapnographProtocol.h"
#include "acquisition/CapnographSettings.h"
#include "acquisition/qt/CapnographStartUi.h"
#include "acquisition/qt/TFormCapnographControl.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "tests/app/QtTestApplication.h"
#include "tools/sim/CapnographSimulator.h"
#include "tests/fixtures/RecordingView.h"
#include "tests/fixtures/ScriptedWait.h"

namespace {

class FormCapnographControlTest : public ::testing::Test
{
protected:
    FormCapnographControlTest()
    {
        QtTestApplication();
        settingsFile = (dir.path() + "/Vantoria_1.38b.ini").toStdString();
    }

    void SetUp() override
    {
        // Error() is streamed so that a failed plug reports why, for example a pseudo-terminal
        // that could not be created.
        ASSERT_TRUE(sensor.Plug()) << sensor.Error();
        sensor.Start();
        ASSERT_TRUE(port->Open(sensor.SlavePath()));
        ASSERT_EQ(ConfigureCapnographPort(*port), kCapnographOk);
    }

    std::unique_ptr<TFormCapnographControl> Make(double co2Scale = 100.0, const std::string& unit = "mmHg")
    {
        // co2Scale and unit control how the pressure label is shown. The port callback is read
        // each time, so the form always talks to the port the fixture holds right now.
        auto form = std::make_unique<TFormCapnographControl>(nullptr, settingsFile, co2Scale, unit,
                                                             [this] { return port; });
        form->showWarning = [this](const QString& text) { warnings.push_back(text); };
        return form;
    }

    static QString Text(QWidget* form, const char* edit) { return Child<QLineEdit>(form, edit)->text(); }
    static void SetText(QWidget* form, const char* edit, const char* text)
    {
        Child<QLineEdit>(form, edit)->setText(QString::fromLatin1(text));
    }
    static void Click(QWidget* form, const char* button) { Child<QPushButton>(form, button)->click(); }
    static bool Checked(QWidget* form, const char* radio) { return Child<QRadioButton>(form, radio)->isChecked(); }
    static void Check(QWidget* form, const char* radio) { Child<QRadioButton>(form, radio)->setChecked(true); }

    // What the user sets: 700 mmHg, 40 deg C, nitrogen, N2O, O2 30 %, agent 2 %.
    static void Enter(QWidget* form)
    {
        Child<QSpinBox>(form, "UpDown1")->setValue(700);
        SetText(form, "Edit4", "40");
        Check(form, "RadioButton5");
        Check(form, "RadioButton2");
        SetText(form, "Edit2", "30");
        SetText(form, "Edit3", "2");
    }

    QTemporaryDir dir;
    std::string settingsFile;
    // The simulator is given a callback that always returns 0.
    CapnographSimulator sensor{[] { return 0; }};
    std::shared_ptr<SerialPort> port = std::make_shared<SerialPort>();
    std::vector<QString> warnings;
};

TEST_F(FormCapnographControlTest, ShowsThePressureInTheCo2Unit)
{
    struct Case
    {
        double scale;
        const char* unit;
        const char* pressure;
    };
    // Both rows agree with value × 100 / scale. For example, 760 × 100 / 750.061561303 ≈ 101.325,
    // shown as "101.3"; with scale 100 it stays 760.0.
    for (const Case& c : {Case{100.0, "mmHg", "760.0"}, Case{750.061561303, "kPa", "101.3"}}) {
        auto form = Make(c.scale, c.unit);
        EXPECT_EQ(form->windowTitle(), "CO2 Module Configuration");
        EXPECT_EQ(Child<QLabel>(form.get(), "Label3")->text(), c.unit);
        EXPECT_EQ(Child<QLabel>(form.get(), "Label11")->text(), c.pressure);
        Child<QSpinBox>(form.get(), "UpDown1")->setValue(901);
        // The spin box stops at 900, so 901 is clamped.
        EXPECT_EQ(Child<QSpinBox>(form.get(), "UpDown1")->value(), 900);
    }
    auto form = Make();
    Child<QSpinBox>(form.get(), "UpDown1")->stepUp();
    // The label follows the spin box at once: one step up from the initial 760 shows "761.0".
    EXPECT_EQ(Child<QLabel>(form.get(), "Label11")->text(), "761.0");
}

TEST_F(FormCapnographControlTest, ConfigureSendsAndSavesAndTheSavedValuesGoOutAgain)
{
    auto form = Make();
    form->show();
    Enter(form.get());
    Click(form.get(), "Button2");
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(sensor.Setting(1), 700);
    // The sensor receives the temperature as 400 for the 40 entered, while the file keeps 40.
    // Sensor and file therefore hold the same choice in different scales.
    EXPECT_EQ(sensor.Setting(4), 400);
    EXPECT_EQ(sensor.Setting(9), 0);
    EXPECT_EQ(sensor.GasCompensation(), (std::vector<int>{30, 1, 20}));
    EXPECT_EQ(CapnographSettings(settingsFile).Read(), (CapnographConfiguration{700, 40, 0, 1, 30, 2}));

    // The sensor forgets (defaults sent by hand); the next program start sends the saved values
    // and shows what the sensor then holds.
    ASSERT_EQ(CapnographSettings::Send(*port, CapnographConfiguration{}), kCapnographOk);
    auto next = Make();
    // ApplySavedSettings both sends the file's values and reads the sensor back into the controls,
    // which the checks below confirm.
    ASSERT_TRUE(next->ApplySavedSettings(*port));
    EXPECT_EQ(sensor.Setting(1), 700);
    EXPECT_EQ(sensor.GasCompensation(), (std::vector<int>{30, 1, 20}));
    EXPECT_EQ(Child<QSpinBox>(next.get(), "UpDown1")->value(), 700);
    EXPECT_EQ(Child<QLabel>(next.get(), "Label11")->text(), "700.0");
    EXPECT_EQ(Text(next.get(), "Edit4"), "40");
    EXPECT_TRUE(Checked(next.get(), "RadioButton5"));
    EXPECT_TRUE(Checked(next.get(), "RadioButton2"));
    EXPECT_EQ(Text(next.get(), "Edit2"), "30");
    EXPECT_EQ(Text(next.get(), "Edit3"), "2");
}

TEST_F(FormCapnographControlTest, BadEntriesAreRefusedWithAMessageAndNothingGoesOut)
{
    struct Case
    {
        const char* edit;
        const char* text;
        const char* message;
    };
    // Each case changes one field from the dialog's initial contents. An empty field, a value too
    // large and a string longer than an int can hold are each refused with that field's own
    // message.
    const Case cases[] = {
        {"Edit4", "", CapnographSettings::kTemperatureText},
        {"Edit4", "1639", CapnographSettings::kTemperatureText},
        {"Edit4", "123456789012345678901234", CapnographSettings::kTemperatureText},
        {"Edit2", "128", CapnographSettings::kO2Text},
        {"Edit2", "", CapnographSettings::kO2Text},
        {"Edit3", "101", CapnographSettings::kAgentText},
    };
    // Command 0x84 is counted once over all cases, so any send in any case would make the final
    // comparison fail.
    const int commandsBefore = sensor.CommandCount(0x84);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + "=" + c.text);
        warnings.clear();
        auto form = Make();
        form->show();
        SetText(form.get(), c.edit, c.text);
        Click(form.get(), "Button2");
        EXPECT_EQ(warnings, (std::vector<QString>{QString::fromLatin1(c.message)}));
        EXPECT_TRUE(form->isVisible()) << "the dialog stays open";
    }
    EXPECT_EQ(sensor.CommandCount(0x84), commandsBefore);
    // A refused entry must not create the Capnograph section either.
    EXPECT_FALSE(TIniFile(settingsFile).SectionExists("Capnograph"));

    // Only digits can be typed.
    auto form = Make();
    QLineEdit* edit = Child<QLineEdit>(form.get(), "Edit4");
    edit->clear();
    // Each character goes through a real key event so that the edit's input filter runs; setText
    // would bypass it. Only the digits 4 and 2 get through.
    for (QChar ch : QStringLiteral("4x-2.")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
    EXPECT_EQ(edit->text(), "42");
}

TEST_F(FormCapnographControlTest, ASensorThatDoesNotAnswerLeavesTheFileAsItWas)
{
    // The file is filled with values unlike those Enter() uses, so that any overwrite would show.
    CapnographSettings(settingsFile).Write(CapnographConfiguration{650, 30, 1, 0, 20, 0});
    sensor.Unplug();
    auto form = Make();
    form->show();
    Enter(form.get());
    Click(form.get(), "Button2");
    // When the sensor does not answer, the dialog stays open with the kNotSaved warning instead of
    // saving values the sensor never took.
    EXPECT_EQ(warnings, (std::vector<QString>{TFormCapnographControl::kNotSaved}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(CapnographSettings(settingsFile).Read(), (CapnographConfiguration{650, 30, 1, 0, 20, 0}));
}

TEST_F(FormCapnographControlTest, SkipSendsAndSavesNothing)
{
    auto form = Make();
    form->show();
    const int commandsBefore = sensor.CommandCount(0x84);
    Enter(form.get());
    Click(form.get(), "Button1");
    // Skip gives its own warning, closes the dialog as Rejected and sends nothing.
    EXPECT_EQ(warnings, (std::vector<QString>{TFormCapnographControl::kSkipped}));
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(sensor.CommandCount(0x84), commandsBefore);
    EXPECT_FALSE(TIniFile(settingsFile).SectionExists("Capnograph"));
}

TEST_F(FormCapnographControlTest, ControlsFollowTheSensorAndTheDefaults)
{
    auto form = Make();
    // These commands write straight to the sensor, bypassing the form, so ReadFromModule is the
    // only way the values can reach the controls.
    ASSERT_EQ(SetCapnographGasCompensation(*port, 2, 40, 7), kCapnographOk);
    ASSERT_EQ(SetCapnographSettings(*port, 800, 20, 0), kCapnographOk);
    form->ReadFromModule(*port);
    EXPECT_EQ(Child<QSpinBox>(form.get(), "UpDown1")->value(), 800);
    EXPECT_EQ(Text(form.get(), "Edit4"), "20");
    EXPECT_TRUE(Checked(form.get(), "RadioButton5"));
    EXPECT_TRUE(Checked(form.get(), "RadioButton3"));
    EXPECT_EQ(Text(form.get(), "Edit2"), "40");
    // The sensor was given 7 for the agent, yet the field shows 0 with this gas choice.
    EXPECT_EQ(Text(form.get(), "Edit3"), "0") << "no agent with helium";

    // Button3 only fills the controls with defaults; the check on Setting(1) below proves nothing
    // was sent.
    Click(form.get(), "Button3");
    EXPECT_EQ(Child<QSpinBox>(form.get(), "UpDown1")->value(), 760);
    EXPECT_EQ(Text(form.get(), "Edit4"), "35");
    EXPECT_TRUE(Checked(form.get(), "RadioButton4"));
    EXPECT_TRUE(Checked(form.get(), "RadioButton1"));
    EXPECT_EQ(Text(form.get(), "Edit2"), "16");
    EXPECT_EQ(Text(form.get(), "Edit3"), "0");
    EXPECT_EQ(sensor.Setting(1), 800) << "defaults are only loaded into the controls";

    sensor.Unplug();
    // A read with no answer must leave the controls unchanged, so the defaults stay visible.
    form->ReadFromModule(*port);
    EXPECT_EQ(Child<QSpinBox>(form.get(), "UpDown1")->value(), 760) << "no answer: controls unchanged";
}

// The first Start as the main window runs it: saved values out, the dialog shown modally, the
// user's values out, then the sensor streams.
TEST_F(FormCapnographControlTest, FirstStartShowsTheDialogBeforeTheSensorStreams)
{
    // The fixture's port is closed so that the search can open the device itself.
    port->Close();
    // The environment variable points the port search at the simulator. It is removed right after
    // the search so that later tests do not inherit it.
    setenv("VANTORIA_SERIAL_PORTS", sensor.SlavePath().c_str(), 1);
    RecordingView view;
    Capnograph capnograph(view, Capnograph::Options{100.0, false, settingsFile, {}, {}});
    ScriptedWait wait;
    capnograph.SearchCapnograph(wait);
    unsetenv("VANTORIA_SERIAL_PORTS");
    ASSERT_TRUE(capnograph.IsCapnographOpen());

    TFormCapnographControl form(nullptr, settingsFile, 100.0, "mmHg",
                                [&capnograph] { return capnograph.CapnographPortHandle(); });
    form.showWarning = [this](const QString& text) { warnings.push_back(text); };
    int redraws = 0;
    CapnographStartUi ui(form, nullptr, [&redraws] { ++redraws; });
    std::vector<QString> messages;
    ui.showMessage = [&messages](const QString& text) { messages.push_back(text); };
    bool streamingWhileShown = true;
    // A zero-delay timer fires only once the modal dialog's own event loop is running. By then it
    // can check that the sensor is not yet streaming, and then act as the user.
    QTimer::singleShot(0, &form, [&] {
        streamingWhileShown = sensor.Streaming();
        Enter(&form);
        Click(&form, "Button2");
    });
    capnograph.StartCapnograph(ui);

    EXPECT_FALSE(streamingWhileShown);
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(messages.empty());
    // Exactly one redraw callback is expected during the start.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(sensor.Setting(1), 700);
    EXPECT_EQ(sensor.GasCompensation(), (std::vector<int>{30, 1, 20}));
    EXPECT_TRUE(sensor.Streaming());
    // Running is reached asynchronously, so events are processed until it turns true.
    EXPECT_TRUE(ProcessEventsUntil([&] { return capnograph.IsRunning(); }));
}

} // namespace
