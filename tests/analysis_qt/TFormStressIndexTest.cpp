/*
 * Builds a stress-index window over a StressIndexAnalysis engine, with settings read from a
 * temporary ini file, and feeds it three synthetic breaths. The tests then check the window's
 * labels, controls, drawn picture and screenshot hand-off. Compute() pushes the stored breath
 * spans through the window's analysis, but the labels and picture change only once
 * RefreshIfPending() runs. Reset clears them only when the window is not paused.
 */
#include "analysis/qt/TFormStressIndex.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QLabel>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "gui/ColorRef.h"
#include "model/TDataBuffer.h"
#include "platform/FormatValue.h"
#include "platform/IniFile.h"
#include "tests/analysis_qt/WindowProbes.h"
#include "tests/app/QtTestApplication.h"

namespace {

// Pixels of this colour are expected after a computation and gone after an unpaused Reset; unlike
// kPtranspColour it is not written to the settings.
constexpr uint32_t kFlowColour = 0x00FF00;
constexpr uint32_t kPtranspColour = 0x0000FE; // from the settings file

class FormStressIndexTest : public ::testing::Test
{
protected:
    FormStressIndexTest()
    {
        QtTestApplication();
        SetDecimalSeparator('.');
        // Both keys are written before the form is constructed, so the form can read them when it
        // is built; the file lives inside the temporary dir member.
        TIniFile ini(dir.filePath(QStringLiteral("settings.ini")).toStdString());
        ini.WriteInteger(TFormStressIndex::kSettingsSection, "enableTranspSI", 1);
        ini.WriteInteger(TFormStressIndex::kSettingsSection, "siColorPtransp", int(kPtranspColour));
        engine = std::make_unique<StressIndexAnalysis>(true);
        // The form keeps a reference to *engine, so engine is declared before form and is
        // destroyed after it.
        form = std::make_unique<TFormStressIndex>(nullptr, *engine, ini);
        // Three square-flow inspirations of one second with a straight pressure rise.
        for (int breath = 0; breath < 3; ++breath) {
            // Each breath adds 300 expiratory samples and then 256 inspiratory ones, so the spans
            // are 300..556, 856..1112 and 1412..1668, and 1968 samples are recorded in all.
            for (int k = 0; k < 300; ++k)
                Sample(-100, 40);
            const uint32_t a = flow.GetCount();
            for (int k = 0; k < 256; ++k)
                Sample(80, 80 + 160 * k / 256);
            spans[breath] = {a, flow.GetCount()};
        }
        for (int k = 0; k < 300; ++k)
            Sample(-100, 40);
    }
    void Sample(int f, int p)
    {
        flow.Add(f);
        paw.Add(p);
        // Integer halving, so this trace runs 40..119 over an inspiration.
        ptransp.Add(p / 2);
    }
    void Compute()
    {
        StressIndexAnalysis& a = form->Analysis();
        for (const auto& [start, end] : spans)
            a.CopyBreath(start, end, &flow, &paw, &ptransp);
        // The fits are computed only after all three breaths are copied; ShowResults and Restart
        // then follow with argument 0.
        a.Compute();
        a.ShowResults(0);
        a.Restart(0);
    }
    QLabel* Label(const char* name) const { return form->findChild<QLabel*>(QString::fromLatin1(name)); }
    QString Text(const char* name) const { return Label(name)->text(); }
    // Pixels of the colour's hue at half its strength or more (the curves are antialiased).
    int Pixels(uint32_t colour) const
    {
        const QImage image = form->Picture().convertToFormat(QImage::Format_RGB32);
        const QColor wanted = FromColorRef(colour);
        // A wanted channel above 128 matches any value above half of it, so 255 accepts 128..255;
        // a lower wanted channel matches only values below 40.
        const auto near = [](int v, int w) { return w > 128 ? v > w / 2 : v < 40; };
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += near(c.red(), wanted.red()) && near(c.green(), wanted.green()) && near(c.blue(), wanted.blue());
            }
        return n;
    }

    QTemporaryDir dir;
    TDataBuffer flow, paw, ptransp;
    std::pair<uint32_t, uint32_t> spans[3];
    std::unique_ptr<StressIndexAnalysis> engine;
    std::unique_ptr<TFormStressIndex> form;
};

TEST_F(FormStressIndexTest, StartsWithItsTextsAndTheSettingsItRead)
{
    EXPECT_EQ(form->windowTitle(), "Stress index");
    const std::pair<const char*, const char*> texts[] = {
        {"Label2", "StressIndex:"}, {"Label1", "0.000"}, {"Label4", "StressIndex Ptransp.:"},
        {"Label10", "0.000"},       {"Label5", "Next: 000s"}, {"Label7", "Time (min):"},
        {"Label6", "3:00"},         {"Label9", "Tolerance:"}, {"Label8", "3%"},
    };
    for (const auto& [name, text] : texts)
        EXPECT_EQ(Text(name), QString::fromLatin1(text)) << name;
    // Set by the enableTranspSI key written in the constructor.
    EXPECT_FALSE(Label("Label4")->isHidden()) << "the transpulmonary fit is enabled";
    EXPECT_EQ(form->Colour(TFormStressIndex::kPtranspColour), kPtranspColour);
    EXPECT_EQ(form->Colour(TFormStressIndex::kPawColour), 0x8080FFu) << "default";
    EXPECT_EQ(form->minimumSize(), QSize(750, 550));
}

// The axes take the line width as the curves do.
TEST_F(FormStressIndexTest, AxesAreDrawnWithTheLineWidth)
{
    form->show();
    form->Draw();
    const int thin = CountPixels(form->Picture(), 0x464646);
    form->SetLineWidth(2.0);
    // Doubling the width must give more than one and a half times the axis pixels.
    EXPECT_GT(CountPixels(form->Picture(), 0x464646), thin * 3 / 2);
}

TEST_F(FormStressIndexTest, DrawTimerShowsTheComputationAndResetClearsIt)
{
    form->show();
    Compute();
    EXPECT_EQ(Text("Label1"), "0.000") << "the labels wait for the draw timer";
    form->RefreshIfPending();
    StressIndexAnalysis& a = form->Analysis();
    EXPECT_EQ(Text("Label1").toStdString(), FormatValue(float(a.PawFit().b), 3));
    EXPECT_EQ(Text("Label10").toStdString(), FormatValue(float(a.PtranspFit().b), 3));
    // A straight pressure rise under constant flow fits with an exponent close to 1.
    EXPECT_NEAR(a.PawFit().b, 1.0, 0.03);
    EXPECT_GT(Pixels(kFlowColour), 200);
    EXPECT_GT(Pixels(kPtranspColour), 200);

    // Paused: computed, but labels and picture stay.
    const QString shown = Text("Label1");
    form->SetPaused(true);
    // While paused, Reset and a draw tick leave the labels and the picture as they were.
    form->Reset();
    form->RefreshIfPending();
    EXPECT_EQ(Text("Label1"), shown);
    EXPECT_GT(Pixels(kFlowColour), 200);

    form->SetPaused(false);
    form->Reset();
    EXPECT_EQ(Text("Label1"), "-");
    // 180 s matches the 3:00 shown in Label6 at start.
    EXPECT_EQ(Text("Label5"), "Next: 180s");
    EXPECT_EQ(Pixels(kFlowColour), 0);
}

TEST_F(FormStressIndexTest, ControlsAndScreenshot)
{
    // Time steps by 15 s and tolerance by 1 %: 3:00 becomes 3:15 and then 2:45, and 3 % becomes 2
    // % and then 4 %.
    form->upTimeClick();
    EXPECT_EQ(Text("Label6"), "3:15");
    form->downTimeClick();
    form->downTimeClick();
    EXPECT_EQ(Text("Label6"), "2:45");
    form->downToleranceClick();
    EXPECT_EQ(Text("Label8"), "2%");
    form->upToleranceClick();
    form->upToleranceClick();
    EXPECT_EQ(Text("Label8"), "4%");

    TakenScreenshot shot;
    // The button hands the screenshot service a grab the size of the whole form, tagged with the
    // stress-index source.
    form->savePicture = shot.Service();
    form->BitBtn1Click();
    EXPECT_EQ(shot.size, form->size());
    EXPECT_EQ(shot.source, ScreenshotSource::StressIndex);
}

} // namespace
