/*
 * Tests of the parameters window, a grid of labels that shows one value per parameter id. Record
 * runs a synthetic lung through a fresh StudyRecorder and refreshes the window after every
 * completed breath. The values shown are then compared with ParameterCatalogue's texts for the
 * same study. SetValueText writes one id's value into its label, and SetTimeCaptions appends a
 * sample index as minutes and seconds to the plateau units. ShowSpO2 shows or hides the oximeter
 * label and its caption.
 */
#include "analysis/qt/TFormParameters.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "gui/ColorRef.h"
#include "model/ParameterCatalogue.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "platform/FormatValue.h"
#include "tests/analysis_qt/WindowProbes.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

namespace {

class FormParametersTest : public ::testing::Test
{
protected:
    FormParametersTest()
    {
        QtTestApplication();
        SetDecimalSeparator('.');
        // With a zero CO2 scale, the EtCO2 label is expected to show "-".
        TBreath::SetCO2Scale(0.0); // no CO2 sensor: EtCO2 is not computed
        form = std::make_unique<TFormParameters>(nullptr, 1);
    }

    // A recorded lung, the window refreshed after each completed breath as the main window does.
    void Record(const SyntheticLungParams& params, double seconds)
    {
        // A new recorder per call, so each recording starts a study of its own.
        recorder = std::make_unique<StudyRecorder>();
        // The device is announced before any frame.
        recorder->Announce(params.deviceType);
        // Runs after each completed breath and refreshes the window from the recorder's whole
        // study.
        recorder->onBreathCompleted = [this] { form->Refresh(recorder->Study()); };
        SyntheticLung lung(params);
        for (const LungSample& s : lung.Generate(seconds))
            recorder->Frame(s);
    }
    QLabel* Label(const QString& name) const { return form->findChild<QLabel*>(name); }
    std::string Text(const char* name) const { return Label(QString::fromLatin1(name))->text().toStdString(); }
    // Maps each label's object name to its text; comparing two snapshots shows whether any label
    // changed.
    std::map<QString, QString> AllTexts() const
    {
        std::map<QString, QString> texts;
        for (const QLabel* l : form->findChildren<QLabel*>())
            texts[l->objectName()] = l->text();
        return texts;
    }

    std::unique_ptr<TFormParameters> form;
    std::unique_ptr<StudyRecorder> recorder;
};

// The value labels of the 31 ids, in the order the refresh sets them.
const char* const kValueLabels[] = {"Label2",  "Label5",  "Label7",  "Label11", "Label9",  "Label13", "Label15",
                                    "Label17", "Label19", "Label3",  "Label48", "Label21", "Label23", "Label25",
                                    "Label27", "Label35", "Label29", "Label49", "Label33", "Label31", "Label37",
                                    "Label39", "Label41", "Label43", "Label45", "Label66", "Label58", "Label64",
                                    "Label68", "Label59", "Label69"};

TEST_F(FormParametersTest, LungValuesOnTheirLabelsAndNothingStale)
{
    // Ids and labels pair by position: the i-th id is shown on kValueLabels[i].
    ASSERT_EQ(TFormParameters::RefreshedIds().size(), std::size(kValueLabels));
    for (size_t i = 0; i < std::size(kValueLabels); ++i) {
        EXPECT_EQ(Text(kValueLabels[i]), "0.0");
        // Writing "stale" through each id proves the pairing, and leaves text that the recording
        // must overwrite.
        form->SetValueText(TFormParameters::RefreshedIds()[i], "stale");
        ASSERT_EQ(Text(kValueLabels[i]), "stale") << kValueLabels[i];
    }

    SyntheticLungParams params; // volume control: 15/min, VT 500, I:E 1:2, PEEP 5, C 50, 0.3 s pause
    Record(params, 30);
    // The numbers follow from the lung. 60 / 15 gives a 4 s breath, split 1:2 into 1.33 s and 2.67
    // s, a ratio of 0.33. 15 × 500 ml gives 7.50 l, and PEEP 5 plus 500 / 50 gives 15.0.
    const std::pair<const char*, const char*> expected[] = {
        {"Label2", "15.0"}, {"Label13", "500"}, {"Label15", "500"},  {"Label17", "500"}, {"Label5", "1.33"},
        {"Label7", "2.67"}, {"Label9", "1:2.0"}, {"Label11", "0.33"}, {"Label19", "7.50"}, {"Label3", "30.0"},
        {"Label29", "5.0"}, {"Label21", "15.0"}, {"Label39", "50.0"},
        // Not computed: no CO2 sensor, no oximeter.
        {"Label69", "-"},   {"Label59", "-"},
    };
    for (const auto& [label, text] : expected)
        EXPECT_EQ(Text(label), text) << label;
    // Every label shows the newest complete breath, never what stood there before.
    for (size_t i = 0; i < std::size(kValueLabels); ++i)
        EXPECT_EQ(Text(kValueLabels[i]),
                  ParameterCatalogue::ParameterValueText(recorder->Study(), TFormParameters::RefreshedIds()[i]))
            << kValueLabels[i];
    // The plateau values come from the newest breath itself: no time in their units.
    EXPECT_EQ(Text("Label81"), "cmH2O");
    // The kPa unit also carries no time.
    EXPECT_EQ(Text("Label96"), "kPa");
}

TEST_F(FormParametersTest, PlateauOfAnEarlierBreathCarriesItsTime)
{
    SyntheticLungParams params;
    // Without the regular pause, only the manoeuvre breath has a plateau.
    params.pauseSeconds = 0;
    params.manoeuvres = {{LungManoeuvre::Kind::InspiratoryHold, 3, 1.0}};
    Record(params, 40);
    // Keeps the last breath with a Pplat, the held one.
    const TBreath* held = nullptr;
    for (const TBreath* b = recorder->Study().GetFirstBreath(); b; b = b->GetNext())
        if (!std::isnan(b->GetPplat()))
            held = b;
    ASSERT_NE(held, nullptr);
    const TBreath* newest = ParameterCatalogue::NewestCompleteBreath(recorder->Study());
    // The newest complete breath has no plateau of its own, so the window must take the held
    // breath's.
    ASSERT_NE(newest, held);
    ASSERT_TRUE(std::isnan(newest->GetPplat()));

    char time[16];
    // The held breath's start divided by 256 is printed as seconds, after a fixed "00:" for
    // minutes.
    std::snprintf(time, sizeof time, " 00:%02u", held->GetStart() / 256);
    const std::pair<const char*, std::string> units[] = {
        {"Label81", "cmH2O"},  {"Label88", "cmH2O"},    {"Label90", "cmH2O"},
        {"Label93", "cmH2O"}, {"Label99", "ml/cmH2O"}, {"Label100", "cmH2O/l/m"},
    };
    for (const auto& [label, unit] : units)
        EXPECT_EQ(Text(label), unit + time) << label;
    // The plateau comes from the held breath, the peak pressure from the newest.
    EXPECT_EQ(Text("Label21"), FormatValue(held->GetPplat(), 1));
    EXPECT_EQ(Text("Label23"), FormatValue(newest->GetPIP(), 1));
}

TEST_F(FormParametersTest, TimeCaptionsAndIdsWithoutALabel)
{
    struct Case
    {
        unsigned index;
        const char* time;
    };
    // The index divided by 256 gives whole seconds, shown as minutes and seconds. 16000 gives 62
    // s, " 01:02", and 1000000 gives 3906 s, " 65:06". 255 is still " 00:00", while 0 leaves the
    // units bare.
    const Case cases[] = {{16000, " 01:02"}, {1000000, " 65:06"}, {0, ""}, {255, " 00:00"}};
    for (const Case& c : cases) {
        form->SetTimeCaptions(c.index);
        const std::string t = c.time;
        const std::pair<const char*, std::string> units[] = {
            {"Label81", "cmH2O" + t}, {"Label88", "cmH2O" + t},    {"Label90", "cmH2O" + t},
            {"Label93", "cmH2O" + t}, {"Label99", "ml/cmH2O" + t}, {"Label100", "cmH2O/l/m" + t},
        };
        for (const auto& [label, text] : units)
            EXPECT_EQ(Text(label), text) << c.index << " " << label;
    }
    const auto before = AllTexts();
    // These ids have no label: writing them changes no text anywhere in the window.
    for (int id : {7, 26, 104, -1, 40})
        form->SetValueText(id, "99.9");
    EXPECT_EQ(AllTexts(), before);
}

TEST_F(FormParametersTest, ColouredDigitsAndSpO2)
{
    form->show();
    // Each id pairs with the label at the same place in looks below.
    const std::pair<int, std::string> values[] = {{5, "15.0"}, {8, "500"}, {108, "33.8"}, {17, "19.8"}, {109, "5.12"}};
    for (const auto& [id, text] : values)
        form->SetValueText(id, text);
    // The grab is converted to RGB32 before its pixels are counted.
    const QImage shot = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::pair<const char*, uint32_t> looks[] = {
        {"Label2", NamedColour::kWhite},   {"Label13", NamedColour::kLime}, {"Label58", NamedColour::kBlue},
        {"Label23", NamedColour::kFuchsia}, {"Label69", NamedColour::kRed},
    };
    for (const auto& [label, colour] : looks)
        EXPECT_GT(CountPixels(shot, colour, 0, Label(QString::fromLatin1(label))->geometry()), 30) << label;
    // The background is black.
    EXPECT_EQ(shot.pixel(2, 2), qRgb(0, 0, 0));

    // The SpO2 value and its caption are hidden and shown together.
    form->ShowSpO2(false);
    EXPECT_TRUE(Label("Label59")->isHidden());
    EXPECT_TRUE(Label("Caption30")->isHidden());
    form->ShowSpO2(true);
    EXPECT_FALSE(Label("Label59")->isHidden());
    EXPECT_FALSE(Label("Caption30")->isHidden());
}

} // namespace
