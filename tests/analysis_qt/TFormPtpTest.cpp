/*
 * Tests of the PTP window, which shows the pressure-time products of one breath as labels and
 * filled areas. The fixture builds a PtpAnalysis whose rate comes from the rate member. The form
 * around it reports each chest wall compliance change to synced, and its compliance dialog and
 * error box are replaced by answer and errors. Fifteen seconds of a synthetic pressure-support
 * lung fill BreathChannels, and Load hands one breath to the analysis. RefreshIfPending then
 * copies that breath into the labels and the picture.
 */
#include "analysis/qt/TFormPtp.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "gui/ColorRef.h"
#include "platform/FormatValue.h"
#include "tests/analysis_qt/WindowProbes.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/BreathChannels.h"
#include "tools/sim/SyntheticLung.h"

namespace {

class FormPtpTest : public ::testing::Test
{
protected:
    FormPtpTest()
    {
        QtTestApplication();
        SetDecimalSeparator('.');
        // The rate is read through the lambda each time, so a test can change rate before ticking
        // the per-minute box.
        engine = std::make_unique<PtpAnalysis>([this] { return rate; });
        // Records each compliance the form sends out.
        form = std::make_unique<TFormPtp>(nullptr, *engine, [this](int16_t ccw) { synced.push_back(ccw); });
        // answer is returned in place of what a user would type.
        form->askChestWallCompliance = [this](const QString&) { return answer; };
        form->showError = [this](const QString& text) { errors.push_back(text); };

        // Pressure support with a muscle effort: both the patient and the ventilator do a share.
        SyntheticLungParams p;
        p.mode = SyntheticLungParams::Mode::PressureSupport;
        p.muscleAmplitude = 8;
        p.rate = 20;
        lung = std::make_unique<SyntheticLung>(p);
        // Fifteen of the lung's seconds, added in the order flow, Pes, volume, Paw.
        for (const LungSample& s : lung->Generate(15))
            ch.Add(s.flow, s.pes, s.volume, s.paw);
        engine->SetFlowScale(int(lung->FlowScale()));
        engine->SetPressureScale(int(lung->PressureScale()));
        // The first compliance test expects this shown as "200".
        form->SetChestWallCompliance(int16_t(p.chestWallCompliance));
    }

    void LoadBreath(int index) { Load(*lung, ch, index, false); }
    // From the effort's onset, or with the onset at the breath start.
    void Load(const SyntheticLung& from, BreathChannels& channels, int index, bool fromEffort)
    {
        // at throws for an index past the last breath.
        const LungBreathTruth& b = from.Breaths().at(index);
        // s is the end of inspiration, found from the breath's start.
        const uint32_t s = channels.EndOfInspiration(b.start);
        // From the effort, the start is one sample after the onset but never later than the
        // breath. Onset 1000 with breath 1040 gives 1001; onset 1050 gives 1040.
        const uint32_t e = fromEffort ? std::min(b.effortStart + 1, b.start) : b.start;
        form->Analysis().LoadBreath(e, b.start, s, &channels.flow, &channels.pes, &channels.volume, &channels.paw,
                                    from.LungCompliance(), channels.Count());
    }
    QString Text(const char* name) const { return form->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QCheckBox* Box(const char* name) const { return form->findChild<QCheckBox*>(QString::fromLatin1(name)); }
    int Pixels(uint32_t colour) const { return CountPixels(form->Picture(), colour); }
    // One decimal, passed through float.
    static std::string Value(double v) { return FormatValue(float(v), 1); }

    double rate = 1.0;
    std::optional<QString> answer;
    std::vector<int16_t> synced;
    std::vector<QString> errors;
    std::unique_ptr<SyntheticLung> lung;
    BreathChannels ch;
    // The form holds the analysis, so engine is declared before form and outlives it.
    std::unique_ptr<PtpAnalysis> engine;
    std::unique_ptr<TFormPtp> form;
};

// Colour of the patient's area, counted to see whether it is drawn.
constexpr uint32_t kPatientColour = 0x00BE8F;
constexpr uint32_t kAxisColour = 0x464646;

TEST_F(FormPtpTest, RefreshShowsTheBreathAndResetClearsIt)
{
    form->show();
    EXPECT_EQ(Text("Label14"), "-");
    EXPECT_EQ(Text("Label16"), "-");
    EXPECT_EQ(Text("Label22"), "cmH2O.s");

    LoadBreath(2);
    EXPECT_EQ(Text("Label14"), "-"); // the labels wait for the draw timer
    // Copies the loaded breath into the labels and the picture.
    form->RefreshIfPending();
    PtpAnalysis& a = form->Analysis();
    // Both shares must be real for the percentages to mean anything.
    ASSERT_GT(a.GetPtpPatient(), 0.5);
    ASSERT_GT(a.GetPtpVentilator(), 0.5);
    const std::pair<const char*, double> values[] = {
        {"Label14", a.GetPtpSystem()}, {"Label12", a.GetPtpPatient()}, {"Label10", a.GetPtpVentilator()},
        {"Label4", a.GetPtpPeepi()},   {"Label1", a.GetPtpNonPeepi()}, {"Label56", a.GetPtpRes()},
    };
    for (const auto& [label, value] : values)
        EXPECT_EQ(Text(label).toStdString(), Value(value)) << label;
    // The patient's share of the system value, rounded half up. 3.0 of 8.0 gives 37.5 + 0.5,
    // "38%", and the ventilator gets "62%", so the two add up to 100.
    const int patient = int(100 * a.GetPtpPatient() / a.GetPtpSystem() + 0.5);
    EXPECT_EQ(Text("Label16"), QString::number(patient) + "%");
    EXPECT_EQ(Text("Label17"), QString::number(100 - patient) + "%");
    // The patient's area is ticked at the start.
    EXPECT_GT(Pixels(kPatientColour), 500);

    // Reset clears the labels and the picture at once.
    form->Reset();
    EXPECT_EQ(Text("Label12"), "-");
    EXPECT_EQ(Text("Label17"), "-");
    EXPECT_EQ(Pixels(kPatientColour), 0);
}

TEST_F(FormPtpTest, PausedOrHiddenWindowKeepsWhatItShows)
{
    form->show();
    LoadBreath(2);
    form->RefreshIfPending();
    const QString shown = Text("Label12");
    const int area = Pixels(kPatientColour);

    // While paused, a reset and a new breath change neither the labels nor the picture, and the
    // analysis keeps its values.
    form->SetPaused(true);
    form->Reset();
    LoadBreath(3);
    form->RefreshIfPending();
    form->Redraw();
    EXPECT_EQ(Text("Label12"), shown);
    EXPECT_EQ(Pixels(kPatientColour), area);
    EXPECT_FALSE(std::isnan(form->Analysis().GetPtpPatient()));

    form->SetPaused(false);
    // While hidden, the reset clears the labels, and the new breath is not shown.
    form->hide();
    form->Reset();
    LoadBreath(3);
    form->RefreshIfPending();
    EXPECT_EQ(Text("Label12"), "-");
    form->show();
    // Shown again, the next refresh shows it.
    form->RefreshIfPending();
    EXPECT_EQ(Text("Label12").toStdString(), Value(form->Analysis().GetPtpPatient()));
}

TEST_F(FormPtpTest, PerMinuteBoxShowsRateTimesTheValues)
{
    form->show();
    LoadBreath(2);
    form->RefreshIfPending();
    const QString percent = Text("Label16");
    const QPoint systemAt = form->findChild<QLabel*>("Label14")->pos();
    const QPoint ventilatorAt = form->findChild<QLabel*>("Label10")->pos();

    rate = 20;
    form->findChild<QCheckBox*>("RRCheck")->click();
    const double patient = form->Analysis().GetPtpPatient();
    // Each product is multiplied by the rate; the percentages stay as they were.
    EXPECT_EQ(Text("Label12").toStdString(), FormatValue(float(20 * patient), 1, 10));
    EXPECT_EQ(Text("Label16"), percent);
    EXPECT_EQ(Text("Label21"), "cmH2O.s/m");
    // The per-minute numbers move the system label 60 pixels and the ventilator label 15 pixels
    // left.
    EXPECT_EQ(form->findChild<QLabel*>("Label14")->pos(), systemAt - QPoint(60, 0));
    EXPECT_EQ(form->findChild<QLabel*>("Label10")->pos(), ventilatorAt - QPoint(15, 0));

    form->findChild<QCheckBox*>("RRCheck")->click();
    EXPECT_EQ(Text("Label21"), "cmH2O.s");
    // Unticking restores the unit and the position.
    EXPECT_EQ(form->findChild<QLabel*>("Label14")->pos(), systemAt);
}

TEST_F(FormPtpTest, ChestWallComplianceControlsForwardAcceptedChanges)
{
    EXPECT_EQ(Text("Label5"), "200");
    // Up adds one and sends 201.
    form->upClick();
    EXPECT_EQ(Text("Label5"), "201");
    // None of these is taken, and only the text that is no integer brings an error.
    for (const char* typed : {"0", "-4", "abc"}) {
        answer = QString::fromLatin1(typed);
        form->Label5Click();
    }
    EXPECT_EQ(Text("Label5"), "201");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'abc' is not a valid integer value");
    answer = "1";
    // "1" is taken and sent. Down goes to 0 and sends it; a second down at 0 sends nothing.
    form->Label5Click();
    form->downClick();
    form->downClick();
    EXPECT_EQ(Text("Label5"), "0");
    EXPECT_EQ(synced, (std::vector<int16_t>{201, 1, 0}));
    // From the Campbell window: shown, not sent back.
    form->SetChestWallCompliance(77);
    EXPECT_EQ(Text("Label5"), "77");
    EXPECT_EQ(form->Analysis().GetChestWallCompliance(), 77);
    EXPECT_EQ(synced.size(), 3u);
}

TEST_F(FormPtpTest, AreaBoxesKeepTheirGroupsApart)
{
    struct Case
    {
        const char* click;
        std::vector<const char*> ticked; // afterwards, of all six
    };
    // Clicked one after another. CKsys stands alone, CKres may be ticked with CKpeepi, and CKresp
    // with CKpat; a click in one group unticks the others.
    const Case cases[] = {
        {"CKsys", {"CKsys"}},
        {"CKpeepi", {"CKpeepi"}},
        {"CKres", {"CKpeepi", "CKres"}},
        {"CKpat", {"CKpat"}},
        {"CKresp", {"CKpat", "CKresp"}},
    };
    const char* all[] = {"CKsys", "CKpat", "CKresp", "CKpeepi", "CKnonpeepi", "CKres"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        Box(c.click)->click();
        for (const char* name : all) {
            // A box is expected ticked exactly when it is listed for the case.
            const bool expected = std::find(c.ticked.begin(), c.ticked.end(), std::string_view(name)) != c.ticked.end();
            EXPECT_EQ(Box(name)->isChecked(), expected) << name;
        }
    }
}

// Each box fills the area of its own product: the pixels of its colour come to the product's value
// on the picture's scales (less what the curves and markers drawn over it hide), and no other
// box's colour shows. The pressure support gives the ventilator its share; breathing on its own
// against intrinsic PEEP, the effort starts well before the flow.
TEST_F(FormPtpTest, EachAreaBoxFillsTheAreaOfItsProduct)
{
    form->resize(900, 1600); // tall, so what the curves hide stays a small part of each area
    form->show();
    SyntheticLungParams spontaneous;
    spontaneous.mode = SyntheticLungParams::Mode::Spontaneous;
    spontaneous.muscleAmplitude = 8;
    spontaneous.rate = 20;
    spontaneous.expiratoryValveResistance = 30;
    // Runs once with the fixture's pressure support, and once breathing alone against an
    // expiratory valve resistance of 30.
    for (const SyntheticLungParams& p : {lung->Params(), spontaneous}) {
        SCOPED_TRACE(p.mode == SyntheticLungParams::Mode::Spontaneous ? "spontaneous" : "pressure support");
        SyntheticLung breathing(p);
        BreathChannels channels;
        for (const LungSample& s : breathing.Generate(15))
            channels.Add(s.flow, s.pes, s.volume, s.paw);
        // Loaded from the effort's onset.
        Load(breathing, channels, 2, true);
        form->RefreshIfPending();
        const PtpAnalysis::Frame f = form->Analysis().Shown();
        const PtpAnalysis& a = form->Analysis();
        if (p.mode == SyntheticLungParams::Mode::Spontaneous) {
            // Guards what each case is for. In the spontaneous breath, the onset marker lies over
            // 20 samples after the start marker and PEEPi is real; with support, the ventilator's
            // share is real.
            ASSERT_GT(f.markerOnset, f.markerStart + 20);
            ASSERT_GT(a.GetPtpPeepi(), 0.2);
        } else {
            ASSERT_GT(a.GetPtpVentilator(), 0.5);
        }
        struct Case
        {
            const char* box;
            uint32_t colour;
            double product;
        };
        const Case cases[] = {
            {"CKpeepi", 0x7A6700, a.GetPtpPeepi()},
            {"CKnonpeepi", 0xCBC040, a.GetPtpNonPeepi()},
            {"CKres", 0xE7F2F9, a.GetPtpRes()},
            {"CKsys", 0x005942, a.GetPtpSystem()},
            {"CKpat", kPatientColour, a.GetPtpPatient()},
            {"CKresp", 0x65E9C0, a.GetPtpVentilator()},
        };
        const QImage& picture = form->Picture();
        const int h = picture.height();
        // 80 cmH2O span the rows from int(0.3h) + 30 down to h − 50: with h = 1000 that is 620
        // rows, 7.75 per cmH2O.
        const double pixelsPerCmH2O = ((h - 50) - (int(0.3 * h) + 30)) / 80.0;
        // The width less 5 and 55 columns holds the breath's windowCount samples.
        const double columnsPerSample = (picture.width() - 5 - 55) / double(f.windowCount);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.box);
            // Every box is turned off first, so only the clicked one is on.
            for (const Case& other : cases)
                Box(other.box)->setChecked(false);
            Box(c.box)->click();
            // Turns the product in cmH2O·s into pixels: rows per cmH2O times columns per sample
            // times 256 samples per second.
            const double expected = c.product * pixelsPerCmH2O * columnsPerSample * 256;
            const int pixels = Pixels(c.colour);
            // Up to 15 % may lie hidden under curves and markers, and 2 % more is allowed above,
            // each with 100 pixels of slack.
            EXPECT_GT(pixels, 0.85 * expected - 100);
            EXPECT_LT(pixels, 1.02 * expected + 100);
            for (const Case& other : cases)
                if (other.colour != c.colour) {
                    // No other area's colour may appear.
                    EXPECT_EQ(Pixels(other.colour), 0) << other.box;
                }
        }
    }
}

// The axes take the line width as the curves do.
TEST_F(FormPtpTest, AxesAreDrawnWithTheLineWidth)
{
    form->show();
    // Counted at the window's starting width.
    const int thin = Pixels(kAxisColour);
    form->SetLineWidth(2.0);
    // Width 2 gives more than half again as many axis pixels, and the picture is redrawn without a
    // refresh.
    EXPECT_GT(Pixels(kAxisColour), thin * 3 / 2);
    form->SetLineWidth(1.0);
    // Back at 1.0, the count matches the start exactly.
    EXPECT_EQ(Pixels(kAxisColour), thin);
}

TEST_F(FormPtpTest, ScreenshotAndSize)
{
    EXPECT_EQ(form->minimumSize(), QSize(850, 550));
    TakenScreenshot shot;
    form->savePicture = shot.Service();
    // BitBtn1 takes the screenshot; TakenScreenshot records its size and source.
    form->findChild<QToolButton*>("BitBtn1")->click();
    EXPECT_EQ(shot.size, form->size());
    EXPECT_EQ(shot.source, ScreenshotSource::Ptp);
}

} // namespace
