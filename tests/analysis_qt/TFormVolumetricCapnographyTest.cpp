/*
 * Records synthetic lung studies into a StudyData and hands single breaths to a
 * CapnographyAnalysis engine through SetBreath. The tests then ask a TFormVolumetricCapnography
 * window to refresh, and check its labels, the pixels of its picture and its controls. The fixture
 * owns the study, the engine and the form in that order, because the engine is built on the study
 * and the form on the engine. Error texts go into a list instead of a dialog, and typed input
 * comes from a replaceable ask callback. Pixel probes read form->Picture() directly. Paused
 * windows change only after the next refresh once the pause ends.
 */
#include "analysis/qt/TFormVolumetricCapnography.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "analysis/CapnographyAnalysis.h"
#include "gui/ColorRef.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "platform/FormatValue.h"
#include "tests/analysis_qt/WindowProbes.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/LungStudy.h"
#include "tools/sim/SyntheticLung.h"

namespace {

// Colours the tests look for in the picture: the average, the current breath, the reference, the
// cursors and the PECO2 line.
constexpr uint32_t kAverage = 0x507FFF;
constexpr uint32_t kCurrent = 0x2222B2;
constexpr uint32_t kReference = 0x32CD9A;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kPECO2Line = 0x3C3C3C;

// 500 ml breaths whose CO2 steps to its plateau after 150 ml.
SyntheticLungParams Lung(double alveolarCo2)
{
    SyntheticLungParams p;
    p.alveolarCo2 = alveolarCo2;
    p.co2Slope = 0;
    p.co2RiseFraction = 0;
    return p;
}

class FormVolumetricCapnographyTest : public ::testing::Test
{
protected:
    // co2Unit 1 selects kPa for the form and passes the engine the other factor; any other value
    // keeps mmHg.
    explicit FormVolumetricCapnographyTest(int co2Unit = 0)
        : engine(&study, co2Unit == 1 ? 750.061561303 : 100.0)
    {
        QtTestApplication();
        SetDecimalSeparator('.');
        // The study is recorded before the form is created, so the form starts over a study that
        // already has breaths.
        Record(40);
        form = std::make_unique<TFormVolumetricCapnography>(nullptr, engine, co2Unit);
        form->showError = [this](const QString& text) { errors.push_back(text); };
    }
    void Record(double alveolarCo2, double co2Scatter = 0)
    {
        SyntheticLungParams p = Lung(alveolarCo2);
        p.co2Scatter = co2Scatter;
        SyntheticLung lung(p);
        // Each call records 40 s and then points the engine at the study's CO2 and volume buffers
        // again; tests that re-record reset the study first.
        RecordLung(lung, study, 40);
        engine.SetSignalBuffers(study.GetCO2Buffer(), study.GetVolumeBuffer());
    }
    TBreath* Breath(int number) const
    {
        TBreath* b = study.GetFirstBreath();
        // Walks the study's breath list; the result is null when no breath has that number.
        while (b && b->GetNumber() != number)
            b = b->GetNext();
        return b;
    }
    // The breath dispatch hands a breath over; the breath list shows it.
    void Average(int number)
    {
        engine.SetBreath(Breath(number));
        form->refreshParameters();
    }
    template <class W = QLabel>
    W* Child(const char* name) const
    {
        return form->findChild<W*>(QString::fromLatin1(name));
    }
    QString Text(const char* name) const { return Child(name)->text(); }
    int Pixels(uint32_t colour, int x0 = 0, int x1 = 1 << 20) const
    {
        // The default x1 of 1 << 20 makes the column range cover any picture width.
        return CountPixels(form->Picture(), colour, 0, Columns(form->Picture(), x0, x1));
    }
    // Pixels of anything drawn (text is antialiased) in a part of the picture.
    int Drawn(const QRect& area) const
    {
        const QImage& image = form->Picture();
        int n = 0;
        for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
            for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) != 0;
        return n;
    }
    // The row of the averaged curve in one column, -1 when it does not pass there.
    int CurveRow(uint32_t colour, int x) const
    {
        const QImage& image = form->Picture();
        for (int y = 0; y < image.height(); ++y)
            if ((image.pixel(x, y) & 0xFFFFFF) == (FromColorRef(colour).rgb() & 0xFFFFFF))
                return y;
        return -1;
    }

    StudyData study;
    CapnographyAnalysis engine;
    std::unique_ptr<TFormVolumetricCapnography> form;
    std::vector<QString> errors;
};

class FormVolumetricCapnographyKPaTest : public FormVolumetricCapnographyTest
{
protected:
    FormVolumetricCapnographyKPaTest() : FormVolumetricCapnographyTest(1) {}
};

// The fifteen result labels that read "-" whenever no average has been computed.
const char* const kValueLabels[] = {"Label20", "Label22", "Label10", "Label32", "Label12", "Label8",  "Label35", "Label6",
                                    "Label26", "Label24", "Label16", "Label18", "Label2",  "Label4",  "Label28"};

} // namespace

TEST_F(FormVolumetricCapnographyTest, StartsWithItsControlsAndNothingComputed)
{
    EXPECT_EQ(form->windowTitle(), "Volumetric Capnography");
    EXPECT_EQ(form->size(), QSize(832, 422));
    EXPECT_EQ(form->minimumSize(), QSize(821, 406));
    for (const char* name : kValueLabels)
        EXPECT_EQ(Text(name), "-") << name;
    EXPECT_EQ(Text("Label14"), "40.00");
    EXPECT_EQ(Text("Label34"), "4");
    EXPECT_EQ(Text("Label37"), "mmHg");
    EXPECT_EQ(Text("Label39"), "mmHg/ml");
    EXPECT_EQ(Child("Label10")->palette().color(QPalette::WindowText), FromColorRef(0x0000FF));
    EXPECT_EQ(Child("Label10")->font().pixelSize(), 32);
    for (const char* box : {"CheckBox1", "CheckBox3", "CheckBox6"})
        EXPECT_TRUE(Child<QCheckBox>(box)->isChecked()) << box;
    for (const char* box : {"CheckBox2", "CheckBox4", "CheckBox5"})
        EXPECT_FALSE(Child<QCheckBox>(box)->isChecked()) << box;
    EXPECT_EQ(Pixels(kAverage), 0);
}

TEST_F(FormVolumetricCapnographyKPaTest, ShowsTheKPaUnitAndStepsPaCO2ByOneKPa)
{
    EXPECT_EQ(Text("Label37"), "kPa");
    EXPECT_EQ(Text("Label40"), "kPa");
    EXPECT_EQ(Text("Label39"), "kPa/ml");
    EXPECT_EQ(Text("Label14"), "5.00");
    // PaCO2 steps by one whole kPa. Eight presses down from 6 stop at 0 rather than going to -2.
    form->upClick();
    EXPECT_EQ(Text("Label14"), "6.00");
    for (int press = 0; press < 8; ++press)
        form->downClick();
    EXPECT_EQ(Text("Label14"), "0.00");
    // Typed 5.3 shows 5.30 and sets the whole kPa; Cancel reads the label again the same way.
    form->ask = [](const QString&) { return std::optional<QString>(QStringLiteral("5.3")); };
    form->Label14Click();
    EXPECT_EQ(Text("Label14"), "5.30");
    // 37.50307806515 is 5 × 750.061561303 / 100: only the whole 5 kPa of the typed 5.3 reaches the
    // engine.
    EXPECT_NEAR(engine.GetPaCO2mmHg(), 37.50307806515, 1e-9);
    form->ask = [](const QString&) { return std::nullopt; };
    form->Label14Click();
    EXPECT_EQ(Text("Label14"), "5.30");
    EXPECT_NEAR(engine.GetPaCO2mmHg(), 37.50307806515, 1e-9);
}

TEST_F(FormVolumetricCapnographyTest, AnAverageFillsTheLabelsAndDrawsTheCapnogram)
{
    // Breath 6 is late enough in the recording for an average to be valid.
    Average(6);
    ASSERT_TRUE(engine.IsValid());
    EXPECT_EQ(Text("Label10"), FormatValue(float(engine.GetEtCO2()), 1).c_str());
    EXPECT_EQ(Text("Label10"), "40.0");
    EXPECT_EQ(Text("Label20"), FormatValue(float(engine.GetVdVtBohr()), 2).c_str());
    EXPECT_EQ(Text("Label16"), FormatValue(float(engine.GetVDaw()), 2).c_str());
    EXPECT_EQ(Text("Label24"), FormatValue(float(engine.GetVDphys()), 2, 5).c_str());

    // Auto scale: the smallest scale showing 510 ml; the plateau of the average lies at 40 mmHg.
    const int scale = engine.GetScale();
    EXPECT_EQ(scale, CapnographyAnalysis::AutoScale(engine.GetResults().vteAvg, form->Picture().width(), 50));
    EXPECT_LE(form->VolumeX(510), form->Picture().width() - 10);
    const int x = form->VolumeX(300);
    EXPECT_NEAR(CurveRow(kAverage, x), form->Co2Y(40), 2);
    // The CO2 step comes after 150 ml, so at 100 ml the average still lies on the zero line.
    EXPECT_NEAR(CurveRow(kAverage, form->VolumeX(100)), form->Co2Y(0), 1); // no CO2 yet: on the axis
    EXPECT_GT(Pixels(kCurrent), 20); // mostly under the average: its front and its legend
    EXPECT_GT(Pixels(0x666666), 100); // PACO2 and PaCO2 lines and the spans

    // Unticking "Current" takes the breath's curve and its legend away.
    Child<QCheckBox>("CheckBox3")->click();
    EXPECT_EQ(Pixels(kCurrent), 0);
    // "Advanced" hides the further values.
    Child<QCheckBox>("CheckBox1")->click();
    for (const char* name : {"Label1", "Label8", "Label16", "Label21", "Label22", "Label28", "Label35"})
        EXPECT_TRUE(Child(name)->isHidden()) << name;
    for (const char* name : {"Label10", "Label12", "Label20", "Label32"})
        EXPECT_FALSE(Child(name)->isHidden()) << name;
}

TEST_F(FormVolumetricCapnographyTest, WithoutAnAverageThePictureShowsWhy)
{
    Average(6);
    // Moving the average to breath 3 leaves too few earlier breaths, so the engine reports
    // kNotEnoughBreathsMessage and the values go back to "-".
    Average(3);
    EXPECT_EQ(engine.Message(), CapnographyAnalysis::kNotEnoughBreathsMessage);
    for (const char* name : kValueLabels)
        EXPECT_EQ(Text(name), "-") << name;
    EXPECT_EQ(Pixels(kAverage), 0);
    // The message, on the bottom line from 10 ml on, is all there is.
    const int bottom = form->Co2Y(0);
    EXPECT_GT(Drawn(QRect(QPoint(form->VolumeX(10), bottom - 8), QPoint(form->VolumeX(10) + 300, bottom + 8))), 100);
    // In its colour, a dark blue (the text is antialiased).
    int blue = 0;
    const QImage& image = form->Picture();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as blue when its blue exceeds twice both red and green.
            blue += c.blue() > 2 * c.red() && c.blue() > 2 * c.green();
        }
    EXPECT_GT(blue, 50);
    // Equal counts prove that nothing is drawn outside the band of 8 px around the zero line.
    EXPECT_EQ(Drawn(form->Picture().rect()), Drawn(QRect(QPoint(0, bottom - 8), QPoint(2000, bottom + 8))));
}

// CO2 that no curve follows: the values of the average itself are shown and drawn; what would come
// from the fitted curve reads "-" and its line is left out.
TEST_F(FormVolumetricCapnographyTest, AFitThatFailsBlanksOnlyTheValuesFromTheFit)
{
    study.ClearBreaths();
    study.ResetSignals(0);
    // A scatter as large as the plateau keeps any curve from fitting, while the averaged CO2
    // itself stays usable.
    Record(40, 40);
    Average(6);
    ASSERT_TRUE(engine.IsValid());
    ASSERT_EQ(engine.Message(), CapnographyAnalysis::kNoFitMessage);
    // PACO2, VD/VT (Bohr), SIII, VDphys, VDalv, VDalv/VT, VDalv/VTalv.
    for (const char* name : {"Label12", "Label20", "Label32", "Label24", "Label18", "Label4", "Label28"})
        EXPECT_EQ(Text(name), "-") << name;
    const struct
    {
        const char* label;
        double value;
        int decimals;
    } kept[] = {
        {"Label10", engine.GetEtCO2(), 1},    {"Label8", engine.GetVCO2(), 1},  {"Label35", engine.GetVCO2insp(), 1},
        {"Label6", engine.GetPECO2(), 2},     {"Label16", engine.GetVDaw(), 2}, {"Label26", engine.GetVTalv(), 1},
        {"Label2", engine.GetVdawVt(), 2},    {"Label22", engine.GetVdVtBohrEnghoff(), 2},
    };
    for (const auto& k : kept) {
        EXPECT_NE(Text(k.label), "-") << k.label;
        EXPECT_EQ(Text(k.label), FormatValue(float(k.value), k.decimals).c_str()) << k.label;
    }
    EXPECT_GT(Pixels(kAverage), 100);
    EXPECT_GT(Pixels(kPECO2Line), 50);
}

TEST_F(FormVolumetricCapnographyTest, BreathPaCO2AndScaleControls)
{
    for (int n = 0; n < 3; ++n)
        form->downBreathClickClick();
    EXPECT_EQ(Text("Label34"), "1");
    form->downBreathClickClick();
    EXPECT_EQ(Text("Label34"), "Marked");
    EXPECT_TRUE(Child("Label33")->isHidden());
    EXPECT_TRUE(Child<QToolButton>("downBreathClick")->isHidden());
    form->upBreathClickClick();
    EXPECT_EQ(Text("Label34"), "1");
    EXPECT_FALSE(Child("Label33")->isHidden());
    EXPECT_FALSE(Child<QToolButton>("downBreathClick")->isHidden());

    form->upClick();
    EXPECT_EQ(Text("Label14"), "41.00");
    for (const char* typed : {"abc", "-3"}) {
        form->ask = [typed](const QString&) { return std::optional<QString>(QString::fromLatin1(typed)); };
        // Neither "abc" nor "-3" changes the 41.00 that is shown, but each one reports an error,
        // which gives the two entries checked below.
        form->Label14Click();
        EXPECT_EQ(Text("Label14"), "41.00") << typed;
    }
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "'abc' is not a valid floating point value");

    // Scale 50 shows 0..500 ml and 0..50 mmHg.
    Child<QCheckBox>("CheckBox6")->click();
    EXPECT_FALSE(engine.IsAutoScale());
    form->Draw();
    EXPECT_EQ(form->VolumeX(500), form->Picture().width() - 10);
    EXPECT_EQ(form->Co2Y(50), 5);
    form->downScaleClickClick();
    // Each scale press moves the volume at the right edge by 50 ml: 500 becomes 450, and two
    // presses up give 550.
    EXPECT_EQ(form->VolumeX(450), form->Picture().width() - 10);
    form->upScaleClickClick();
    form->upScaleClickClick();
    EXPECT_EQ(form->VolumeX(550), form->Picture().width() - 10);
}

TEST_F(FormVolumetricCapnographyTest, CursorsFollowTheDragAndGoWhenDroppedOutside)
{
    Average(6);
    Child<QCheckBox>("CheckBox4")->click();
    const int x = form->VolumeX(300);
    form->VolCO2MouseDown(x - 30);
    form->VolCO2MouseMove(x);
    // A drag from x - 30 that is released at x places cursor 0 at the release point and makes
    // cursor 1 the next one to move.
    form->VolCO2MouseUp(x);
    EXPECT_EQ(form->CursorAt(0).x, x);
    EXPECT_NEAR(form->CursorAt(0).index, 300, 1);
    EXPECT_EQ(form->ActiveCursor(), 1);
    const int column = form->VolumeX(form->CursorAt(0).index);
    EXPECT_GT(Pixels(kWhite, column, column + 1), 100);
    // "V: 300  AvgCO2: 40.00" right of the line, above the volume axis.
    const int bottom = form->Co2Y(0);
    EXPECT_GT(Drawn(QRect(QPoint(column + 10, bottom - 22), QPoint(column + 200, bottom - 8))), 100);

    // Dropped left of the plot: removed, and the same cursor moves at the next drag.
    form->VolCO2MouseDown(x + 50);
    // Released left of the plot, the active cursor is removed (x = -1) and stays active, so the
    // next drag places it again and the turn goes back to cursor 0.
    form->VolCO2MouseUp(5);
    EXPECT_EQ(form->CursorAt(1).x, -1);
    EXPECT_EQ(form->ActiveCursor(), 1);
    form->VolCO2MouseDown(x + 50);
    form->VolCO2MouseUp(x + 50);
    EXPECT_GE(form->CursorAt(1).x, 0);
    EXPECT_EQ(form->ActiveCursor(), 0);

    // Without "Cursors" the mouse places nothing and none is drawn.
    Child<QCheckBox>("CheckBox4")->click();
    form->VolCO2MouseDown(x + 100);
    // With "Cursors" unticked, a press leaves cursor 0 where it was.
    EXPECT_NE(form->CursorAt(0).x, x + 100);
    EXPECT_EQ(Pixels(kWhite, column, column + 1), 0);
}

// The reference stays for the program's life: a study loaded later is drawn against it.
TEST_F(FormVolumetricCapnographyTest, ReferenceKeepsTheAverageItWasTakenFrom)
{
    // A fixed scale keeps VolumeX the same across both studies, so the reference and the new
    // average can be compared at one column.
    Child<QCheckBox>("CheckBox6")->click(); // the scale stays 50
    Average(6);
    Child<QCheckBox>("CheckBox5")->click();
    // Taking the reference copies vteAvg points of the averaged frame that is shown.
    ASSERT_EQ(form->ReferenceLength(), engine.GetResults().vteAvg);
    const CapnographyAnalysis::Frame shown = engine.Shown();
    for (int k = 0; k < form->ReferenceLength(); ++k)
        ASSERT_EQ(form->Reference()[size_t(k)], shown.averaged[size_t(k)]) << k;

    // Reset and the new 30 mmHg study leave the reference at its 40 mmHg plateau.
    form->Reset();
    study.ClearBreaths();
    study.ResetSignals(0);
    Record(30);
    Average(6);
    const int x = form->VolumeX(300);
    EXPECT_NEAR(CurveRow(kReference, x), form->Co2Y(40), 2);
    EXPECT_NEAR(CurveRow(kAverage, x), form->Co2Y(30), 2);
}

TEST_F(FormVolumetricCapnographyTest, PicturesKeepTheirPlaceAndGoToTheScreenshotRoutine)
{
    form->show();
    form->resize(1032, 522);
    // The first width is 731 px, so a wider picture shows that the resize has reached it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->Picture().width() > 731; }));
    // Growing the form from 832 × 422 by 200 × 100 grows the picture by the same amount, from 731
    // × 255. The button follows the bottom-right corner, Label12 follows the bottom edge and
    // Label10 keeps its place.
    EXPECT_EQ(form->Picture().size(), QSize(931, 355));
    EXPECT_EQ(Child<QToolButton>("SpeedButton1")->pos(), QPoint(996, 486));
    EXPECT_EQ(Child("Label12")->pos(), QPoint(80, 482));
    EXPECT_EQ(Child("Label10")->pos(), QPoint(300, 4));

    std::optional<ScreenshotRequest> request;
    // The form's savePicture callback receives a grab the size of the whole form, tagged with the
    // capnography source.
    form->savePicture = [&](const ScreenshotRequest& r) { request = r; };
    Child<QToolButton>("SpeedButton1")->click();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->picture.size(), form->size());
    EXPECT_EQ(request->source, ScreenshotSource::Capnography);
    form->hide();
}

TEST_F(FormVolumetricCapnographyTest, PausedWindowKeepsWhatItShowsUntilTheDrawTimerAfterPause)
{
    form->show();
    form->SetPaused(true);
    Average(6);
    form->RefreshIfPending();
    EXPECT_EQ(Text("Label10"), "-");
    form->SetPaused(false);
    // After the pause ends, the engine needs a fresh refresh before the next draw tick shows the
    // average.
    engine.refreshParameters();
    form->RefreshIfPending();
    EXPECT_EQ(Text("Label10"), "40.0");
    form->hide();
}
