#include "analysis/qt/TFormCampbell.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "gui/ColorRef.h"
#include "platform/FormatValue.h"
#include "tests/analysis_qt/WindowProbes.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/BreathChannels.h"
#include "tools/sim/SyntheticLung.h"

namespace {

constexpr uint32_t kInspiratoryArea = 0x960000;
constexpr uint32_t kInspiratoryLoop = 0x00FFFF;

class FormCampbellTest : public ::testing::Test
{
protected:
    FormCampbellTest()
    {
        QtTestApplication();
        SetDecimalSeparator('.');
        engine = std::make_unique<CampbellAnalysis>([this] { return rate; });
        form = std::make_unique<TFormCampbell>(nullptr, *engine, [this](int16_t ccw) { synced.push_back(ccw); });
        form->askChestWallCompliance = [this](const QString&) { return answer; };
        form->showError = [this](const QString& text) { errors.push_back(text); };

        // Breathing on its own against intrinsic PEEP: every work area has some size.
        SyntheticLungParams p;
        p.mode = SyntheticLungParams::Mode::Spontaneous;
        p.muscleAmplitude = 8;
        p.rate = 20;
        p.expiratoryValveResistance = 30;
        lung = std::make_unique<SyntheticLung>(p);
        for (const LungSample& s : lung->Generate(15))
            ch.Add(s.flow, s.pes, s.volume, s.paw);
        engine->SetPressureScale(int(lung->PressureScale()));
    }

    // Breath index; the end of inspiration moved to keep only the first inspiratory samples, if given.
    void LoadBreath(int index, int inspiratorySamples = 0)
    {
        const LungBreathTruth& b = lung->Breaths().at(index);
        const uint32_t n = ch.Count(), a = b.start + 1;
        const uint32_t x = inspiratorySamples > 0 ? a + inspiratorySamples : ch.EndOfInspiration(a);
        const int peepi = std::max(ch.pes.GetBack(n - b.effortStart - 1) - ch.pes.GetBack(n - a), 0);
        form->Analysis().LoadBreath(n - a, n - b.end - 1, n - x, &ch.pes, &ch.volume, lung->LungCompliance(), peepi);
    }
    QLabel* Label(const char* name) const { return form->findChild<QLabel*>(QString::fromLatin1(name)); }
    QString Text(const char* name) const { return Label(name)->text(); }
    // Pixels within tolerance of the colour in every channel (the loop is drawn antialiased).
    int Pixels(uint32_t colour, int tolerance = 0) const { return CountPixels(form->Picture(), colour, tolerance); }
    static std::string Value(double v) { return FormatValue(float(v), 1); }

    double rate = 1.0;
    std::optional<QString> answer;
    std::vector<int16_t> synced;
    std::vector<QString> errors;
    std::unique_ptr<SyntheticLung> lung;
    BreathChannels ch;
    std::unique_ptr<CampbellAnalysis> engine;
    std::unique_ptr<TFormCampbell> form;
};

TEST_F(FormCampbellTest, RefreshShowsTheBreathAndResetClearsIt)
{
    form->show();
    EXPECT_EQ(form->windowTitle(), "Campbell Diagram");
    EXPECT_EQ(Text("Label8"), "-");
    EXPECT_EQ(Text("Label21"), "cmH2O.l");

    LoadBreath(2);
    EXPECT_EQ(Text("Label8"), "-"); // the labels wait for the draw timer
    form->RefreshIfPending();
    CampbellAnalysis& a = form->Analysis();
    ASSERT_GT(a.GetWobInsp(), 0.05);
    ASSERT_GT(a.GetWobPeepi(), 0.05);
    const std::pair<const char*, double> values[] = {
        {"Label8", a.GetWobInsp()},  {"Label10", a.GetWobEsp()},  {"Label12", a.GetWobEspAct()},
        {"Label4", a.GetWobPeepi()}, {"Label5", a.GetWobElast()}, {"Label56", a.GetWobElastNeg()},
    };
    for (const auto& [label, value] : values)
        EXPECT_EQ(Text(label).toStdString(), Value(value)) << label;
    EXPECT_GT(Pixels(kInspiratoryArea), 200);
    EXPECT_GT(Pixels(kInspiratoryLoop, 60), 10);

    form->Reset();
    EXPECT_EQ(Text("Label56"), "-");
    EXPECT_EQ(Pixels(kInspiratoryArea), 0);
    EXPECT_EQ(Pixels(kInspiratoryLoop, 60), 0);
}

TEST_F(FormCampbellTest, ShortInspirationIsComputedButOnlyTheAxesDrawn)
{
    form->show();
    for (const int samples : {64, 65}) {
        SCOPED_TRACE(samples);
        LoadBreath(2, samples);
        form->RefreshIfPending();
        EXPECT_FALSE(std::isnan(form->Analysis().GetWobInsp()));
        EXPECT_EQ(Pixels(kInspiratoryLoop, 60) > 0, samples > 64);
    }
}

TEST_F(FormCampbellTest, PausedOrHiddenWindowKeepsWhatItShows)
{
    form->show();
    LoadBreath(2);
    form->RefreshIfPending();
    const QString shown = Text("Label4");
    const int area = Pixels(kInspiratoryArea);

    form->SetPaused(true);
    form->Reset();
    LoadBreath(3);
    form->RefreshIfPending();
    form->Redraw();
    EXPECT_EQ(Text("Label4"), shown);
    EXPECT_EQ(Pixels(kInspiratoryArea), area);
    EXPECT_FALSE(std::isnan(form->Analysis().GetWobPeepi()));

    form->SetPaused(false);
    form->hide();
    form->Reset();
    LoadBreath(3);
    form->RefreshIfPending();
    EXPECT_EQ(Text("Label4"), "-");
    form->show();
    form->RefreshIfPending();
    EXPECT_EQ(Text("Label4").toStdString(), Value(form->Analysis().GetWobPeepi()));
}

TEST_F(FormCampbellTest, WobMinuteShowsRateTimesTheValues)
{
    form->show();
    LoadBreath(2);
    form->RefreshIfPending();
    const QPoint inspAt = Label("Label8")->pos();
    const QPoint elastNegAt = Label("Label55")->pos();

    rate = 20;
    form->findChild<QCheckBox*>("RRCheck")->click();
    const double peepi = form->Analysis().GetWobPeepi();
    EXPECT_EQ(Text("Label4").toStdString(), Value(float(peepi) * 20.0));
    for (const char* unit : {"Label21", "Label13", "Label17", "Label14", "Label15", "Label16"})
        EXPECT_EQ(Text(unit), "cmH2O.l/m") << unit;
    EXPECT_EQ(Label("Label8")->pos(), inspAt - QPoint(75, 0));
    EXPECT_EQ(Label("Label55")->pos(), elastNegAt - QPoint(20, 0));
    EXPECT_DOUBLE_EQ(form->Analysis().GetWobPeepi(), peepi);

    form->findChild<QCheckBox*>("RRCheck")->click();
    EXPECT_EQ(Text("Label4").toStdString(), Value(peepi));
    EXPECT_EQ(Text("Label16"), "cmH2O.l");
    EXPECT_EQ(Label("Label8")->pos(), inspAt);
}

// The controls themselves are the PTP window's too; here: the caption opens the box as well.
TEST_F(FormCampbellTest, ChestWallComplianceControlsForwardAcceptedChanges)
{
    EXPECT_EQ(Text("Label1"), "100");
    form->upClick();
    answer = "0";
    form->Label7Click();
    EXPECT_EQ(Text("Label1"), "101");
    answer = "42";
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(Label("Label7"), &release);
    EXPECT_EQ(Text("Label1"), "42");
    EXPECT_EQ(synced, (std::vector<int16_t>{101, 42}));
    // From the PTP window: shown, not sent back.
    form->SetChestWallCompliance(77);
    EXPECT_EQ(Text("Label1"), "77");
    EXPECT_EQ(form->Analysis().GetChestWallCompliance(), 77);
    EXPECT_EQ(synced.size(), 2u);
}

// Each work area is filled in its colour over as many pixels as its work comes to on the diagram's
// scales, less what the loop and lines drawn over its edges hide. A chest-wall compliance set
// above the model's (200 ml/cmH2O) puts the expiration right of the chest-wall line (active), one
// below it left of the line.
TEST_F(FormCampbellTest, WorkAreasMatchTheWork)
{
    form->resize(900, 1600); // tall, so what the lines hide stays a small part of each area
    form->show();
    for (const int ccw : {100, 400}) {
        SCOPED_TRACE(ccw);
        form->SetChestWallCompliance(int16_t(ccw));
        LoadBreath(2);
        form->RefreshIfPending();
        const CampbellAnalysis& a = form->Analysis();
        ASSERT_GT(ccw > 200 ? a.GetWobEspAct() : a.GetWobElastNeg(), 0.02);
        const QImage& picture = form->Picture();
        const CampbellDiagramFrame& f = form->DiagramFrame();
        ASSERT_EQ(f.right - f.left, picture.width() - 10);
        const double pixelsPerCmH2OLitre = (f.right - f.left) / 90.0 * (f.bottom - f.top) / 3.0;
        struct Case
        {
            const char* what;
            std::vector<uint32_t> colours;
            double work;
        };
        const Case cases[] = {
            {"inspiration", {kInspiratoryArea}, a.GetWobInsp()},
            // From the lung line to Pes: up to the chest-wall line and beyond it where active.
            {"expiration", {0x00C800, 0x008C00}, a.GetWobEsp()},
            {"active expiration", {0x008C00}, a.GetWobEspAct()},
            {"passive expiration left of the chest wall", {0xFF8000}, a.GetWobElastNeg()},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            int pixels = 0;
            for (uint32_t colour : c.colours)
                pixels += Pixels(colour);
            const double expected = c.work * pixelsPerCmH2OLitre;
            EXPECT_GT(pixels, 0.7 * expected - 100);
            EXPECT_LT(pixels, 1.02 * expected + 100);
        }
    }
}

// The intrinsic PEEP's rectangle: from the lung line to the chest-wall line at the start volume,
// over the inspired volume; without intrinsic PEEP it has no width.
TEST_F(FormCampbellTest, PeepiRectangleStandsBetweenTheLinesAtTheStartVolume)
{
    form->resize(900, 1600);
    form->show();
    LoadBreath(2);
    form->RefreshIfPending();
    const CampbellAnalysis::Breath& b = form->Analysis().Shown().breath;
    ASSERT_GT(b.peepi, 0);
    const QImage& picture = form->Picture();
    const CampbellDiagramFrame& f = form->DiagramFrame();
    const double sx = (picture.width() - 10) / (90.0 * b.pressureScale), sy = (f.bottom - f.top) / 3000.0;
    ASSERT_DOUBLE_EQ(f.sx, sx);
    const double width = (b.ChestWall(0) - b.Lung(0)) * sx, height = b.InspiredVolume() * sy;
    ASSERT_GT(width, 5);
    const int outline = Pixels(0xFFFFFF);
    EXPECT_GT(outline, width + height);
    EXPECT_LT(outline, 2 * (width + height) + 8);
    // The rectangle's left edge is the lung line at the breath start.
    const int x = int(std::trunc(std::trunc(5 + 70 * b.pressureScale * sx) + b.Lung(0) * sx));
    // A volume number's ground covers the edge where the number stands: the row nearest the middle
    // clear of them.
    int yMiddle = int(f.bottom - (b.peepiVolume + b.InspiredVolume() / 2) * sy);
    const auto underNumber = [this](int y) {
        return std::ranges::any_of(form->VolumeNumberBoxes(), [y](const QRect& r) { return r.top() <= y && y <= r.bottom(); });
    };
    while (underNumber(yMiddle))
        ++yMiddle;
    ASSERT_LT(yMiddle, f.bottom - b.peepiVolume * sy);
    int whiteNear = 0;
    for (int dx = -1; dx <= 1; ++dx)
        whiteNear += picture.pixelColor(x + dx, yMiddle) == QColor(Qt::white);
    EXPECT_GE(whiteNear, 1);
}

TEST_F(FormCampbellTest, ScreenshotAndSize)
{
    EXPECT_EQ(form->minimumSize(), QSize(850, 560));
    TakenScreenshot shot;
    form->savePicture = shot.Service();
    form->BitBtn1Click();
    EXPECT_EQ(shot.size, form->size());
    EXPECT_EQ(shot.source, ScreenshotSource::Campbell);
}

} // namespace
