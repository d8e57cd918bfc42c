#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <memory>

#include "app/TLinePlot.h"
#include "gui/ColorRef.h"
#include "gui/TStripImage.h"
#include "app/plot/qt/PlotPainting.h"
#include "model/StudyData.h"
#include "model/StudyEvent.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "tests/app/QtTestApplication.h"

namespace {

constexpr TColor kGreen = 0x00FF00;
constexpr TColor kAxis = 0x666666;
constexpr TColor kBlack = 0x000000;
constexpr int kWidth = 400;
constexpr int kHeight = 200;
constexpr int kZeroRow = 100;

// True when the picture shows `text` in the cursor font (white, 16 px) with its cell's top-left
// corner at (x, y): every pixel of the text's inked box (from column `from` on) is what drawing the
// text alone gives.
bool ShowsText(const QImage& picture, int x, int y, const QString& text, QColor colour = Qt::white, int from = 0)
{
    QImage alone(picture.size(), picture.format());
    alone.fill(Qt::black);
    {
        QPainter p(&alone);
        p.setFont(PlotPainting::ArialFont(16));
        p.setPen(colour);
        PlotPainting::TextOut(p, x, y, text);
    }
    QRect ink;
    for (int r = 0; r < alone.height(); ++r)
        for (int c = 0; c < alone.width(); ++c)
            if (c >= from && alone.pixel(c, r) != qRgb(0, 0, 0))
                ink |= QRect(c, r, 1, 1);
    return !ink.isEmpty() && picture.copy(ink) == alone.copy(ink);
}

// A mouse click at column x, forwarded as the main window forwards it to every strip.
void Click(TLinePlot& plot, int x, int moveTo)
{
    plot.CursorMouseDown(x, false);
    plot.CursorMouseMove(moveTo, false);
    plot.CursorMouseUp();
}
void Click(TLinePlot& plot, int x) { Click(plot, x, x); }

// The colour of a pixel as 0x00BBGGRR.
TColor PixelOf(const QImage& picture, int x, int y)
{
    const QRgb c = picture.pixel(x, y);
    return TColor(qRed(c)) | TColor(qGreen(c)) << 8 | TColor(qBlue(c)) << 16;
}

// A flow strip 400 x 200 px, margin 40, zero in the middle, 0.5 px per count at gain index 4,
// 8 samples per pixel: sample s of the first sweep lies in column 42 + s / 8.
class LinePlotTest : public ::testing::Test
{
protected:
    LinePlotTest()
    {
        image = new TStripImage(&parent);
        image->SetImageSize(kWidth, kHeight);
        plot = std::make_unique<TLinePlot>(image, nullptr, kFlow, QStringLiteral("Flow"), kGreen, 20, 20, 2.0, 40, 0.5,
                                           0, 1, 5, 10, kAxis, 16, 0xFFFFFF, 0xFFFFFF, nullptr, &buffer);
        plot->SetTimeScale(3);
        plot->SetGainIndex(4);
    }

    void Add(int n, int value)
    {
        for (int i = 0; i < n; ++i)
            buffer.Add(value);
        plot->UpdateSampleCount();
    }

    TColor Pixel(int x, int y) const { return PixelOf(image->Image(), x, y); }

    bool IsCurve(int x, int y) const { return Pixel(x, y) == kGreen; }

    // Rows of column x holding the colour, top to bottom.
    std::vector<int> RowsOf(int x, TColor colour) const
    {
        std::vector<int> rows;
        for (int y = 0; y < kHeight; ++y)
            if (Pixel(x, y) == colour)
                rows.push_back(y);
        return rows;
    }

    QApplication* app = QtTestApplication();
    QWidget parent;  // never shown: the strip stays off screen
    TStripImage* image;
    TDataBuffer buffer;
    std::unique_ptr<TLinePlot> plot;
};

TEST_F(LinePlotTest, CurveLiesAtTheRowOfItsValueAboveTheZeroLine)
{
    Add(300, 40);  // 40 counts x 0.5 px = 20 px above the zero row
    plot->Redraw();
    EXPECT_EQ(plot->SampleToPixelY(40), 80);
    for (int x : {50, 60, 75}) {
        EXPECT_TRUE(IsCurve(x, 80)) << x;
        EXPECT_EQ(Pixel(x, 78), kBlack) << x;
        EXPECT_EQ(Pixel(x, 82), kBlack) << x;
    }
    // Zero line right of the curve, axis line and zero tick of the y axis.
    plot->DrawYAxis();
    EXPECT_EQ(Pixel(300, kZeroRow), kAxis);
    EXPECT_EQ(Pixel(300, kZeroRow - 2), kBlack);
    EXPECT_EQ(Pixel(40, 10), kAxis);
    EXPECT_EQ(Pixel(37, kZeroRow), kAxis);
}

TEST_F(LinePlotTest, SignalScaleAndGainChangeTheCurveHeight)
{
    Add(300, 40);
    plot->SetSignalScale(4);  // half the pixels per count
    plot->Redraw();
    EXPECT_TRUE(IsCurve(60, 90));
    plot->SetGainIndex(2);  // divisor 0.5 doubles it again
    plot->Redraw();
    EXPECT_TRUE(IsCurve(60, 80));
    EXPECT_EQ(Pixel(60, 90), kBlack);
}

TEST_F(LinePlotTest, YAxisFollowsOffsetAndGain)
{
    plot->DrawYAxis();
    // Ticks every 20 px at gain index 4, 10 px at index 8; the zero tick moves with the offset.
    EXPECT_EQ(Pixel(37, kZeroRow + 20), kAxis);
    EXPECT_EQ(Pixel(37, kZeroRow + 10), kBlack);
    plot->SetGainIndex(8);
    plot->DrawYAxis();
    EXPECT_EQ(Pixel(37, kZeroRow + 10), kAxis);
    plot->SetOffset(3);
    EXPECT_EQ(Pixel(37, kZeroRow + 3), kAxis);
    EXPECT_EQ(Pixel(37, kZeroRow), kBlack);
    // The rotated title is drawn in the curve colour left of the axis (its letters, drawn turned,
    // are antialiased: the fullest pixel may fall a little short of the colour itself).
    bool title = false;
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < kHeight; ++y)
            title = title || ((Pixel(x, y) & 0xFF00FF) == 0 && (Pixel(x, y) >> 8 & 0xFF) >= 0xF0);
    EXPECT_TRUE(title);
}

TEST_F(LinePlotTest, TimeTicksMarkEverySecondAndEveryFifthIsLong)
{
    Add(10, 0);
    plot->Redraw();
    // 256 samples per second at 8 samples per pixel: a tick every 32 columns from the margin.
    for (int k = 1; k <= 10; ++k) {
        const int x = 40 + 32 * k;
        const int length = k % 5 == 0 ? 10 : 5;
        EXPECT_EQ(Pixel(x, kZeroRow + length - 1), kAxis) << k;
        EXPECT_EQ(Pixel(x, kZeroRow + length + 1), kBlack) << k;
        EXPECT_EQ(Pixel(x + 16, kZeroRow + 2), kBlack) << k;
    }
}

TEST_F(LinePlotTest, SweepWrapsAndKeepsThePreviousSweepRightOfTheGap)
{
    // Columns 42..400 hold 359 columns of 8 samples; the sample for column 401 starts the next sweep.
    Add(2000, 40);
    Add(1000, -40);
    plot->UpdatePlot();  // first update is a full redraw, which wraps
    EXPECT_EQ(plot->GetSweepStart(), 2872u);
    EXPECT_TRUE(plot->IsFullRedrawPending());
    plot->UpdatePlot();
    const int sweepX = plot->GetSweepX();
    EXPECT_EQ(sweepX, 41 + (3000 - 2872 + 7) / 8);
    EXPECT_TRUE(IsCurve(50, 120));  // new sweep: -40 counts
    EXPECT_EQ(Pixel(50, 80), kBlack);
    for (int x = sweepX + 1; x < sweepX + TLinePlot::kGap; x += 7) {
        EXPECT_EQ(Pixel(x, 80), kBlack) << x;
        EXPECT_EQ(Pixel(x, 120), kBlack) << x;
    }
    EXPECT_TRUE(IsCurve(350, 120));  // previous sweep: its samples after 2000 in its last columns
    EXPECT_TRUE(IsCurve(200, 80));   // and the earlier ones
    EXPECT_TRUE(IsCurve(sweepX + TLinePlot::kGap + 5, 80));
    // Columns map back to samples on both sides of the gap.
    EXPECT_EQ(plot->PixelToSample(50), 2872u + 10 * 8);
    EXPECT_EQ(plot->PixelToSample(sweepX + 10), 0u);
    EXPECT_EQ(plot->PixelToSample(390), 2872u - 10 * 8);
    EXPECT_DOUBLE_EQ(plot->ValueAtPixel(sweepX + 10), 0.0);
    EXPECT_DOUBLE_EQ(plot->ValueAtPixel(390), -40.0);
    // At a coarser time scale the older sweep reaches back before the first sample.
    plot->SetTimeScale(5);
    EXPECT_EQ(plot->PixelToSample(250), 0u);
    EXPECT_DOUBLE_EQ(plot->ValueAtPixel(250), 0.0);
}

TEST_F(LinePlotTest, IncrementalUpdateDrawsOnlyTheNewColumns)
{
    Add(81, 40);
    plot->UpdatePlot();
    const int first = plot->GetSweepX();
    EXPECT_EQ(first, 52);
    Add(160, -40);
    plot->UpdatePlot();
    EXPECT_EQ(plot->GetSweepX(), 72);
    EXPECT_TRUE(IsCurve(48, 80));   // kept from the first pass
    EXPECT_TRUE(IsCurve(65, 120));  // the new samples
    EXPECT_FALSE(plot->IsFullRedrawPending());
}

TEST_F(LinePlotTest, EnvelopeKeepsTheExtremesOfEveryColumn)
{
    plot->SetTimeScale(5);  // 32 samples per pixel
    for (int s = 1; s < 32 * 40; ++s)
        buffer.Add(s == 32 * 20 + 13 ? 100 : s == 32 * 30 + 5 ? -100 : 0);
    plot->UpdateSampleCount();
    plot->Redraw();
    // Envelope colour: three quarters of each component of the curve colour.
    const TColor envelope = 0x00BF00;
    const auto rows = [&](int x) {
        std::vector<int> r = RowsOf(x, envelope);
        return r.empty() ? std::pair(-1, -1) : std::pair(r.front(), r.back());
    };
    EXPECT_EQ(rows(42 + 20), std::pair(kZeroRow - 50, kZeroRow));
    EXPECT_EQ(rows(42 + 30), std::pair(kZeroRow, kZeroRow + 50));
    EXPECT_EQ(rows(42 + 25), std::pair(-1, -1));
}

TEST_F(LinePlotTest, AutoscaleFitsTheShownSamplesIntoTheStrip)
{
    for (int s = 1; s < 2500; ++s)
        buffer.Add(int(3000 * std::sin(s / 100.0)) + 1000);
    plot->UpdateSampleCount();
    plot->UpdatePlot();
    plot->AutoScale();
    EXPECT_GE(plot->GetGainIndex(), 1);
    EXPECT_LT(plot->GetGainIndex(), 70);
    const int top = plot->SampleToPixelY(buffer.GetAt(plot->AutoscaleTopSample()));
    const int bottom = plot->SampleToPixelY(buffer.GetAt(plot->AutoscaleBottomSample()));
    EXPECT_GE(top, 0);
    EXPECT_LT(bottom, kHeight);
    EXPECT_GT(bottom - top, kHeight / 2);
}

TEST_F(LinePlotTest, AutoscaleOverEqualSamplesEndsAtTheSmallestDivisor)
{
    Add(500, 0);
    plot->UpdatePlot();
    plot->AutoScale();
    EXPECT_EQ(plot->GetGainIndex(), 1);
    EXPECT_EQ(plot->GetOffset(), 0);
}

TEST_F(LinePlotTest, ScaleSettersIgnoreOutOfRangeIndexes)
{
    plot->SetGainIndex(0);
    plot->SetGainIndex(-3);
    EXPECT_EQ(plot->GetGainIndex(), 4);
    plot->SetTimeScale(-1);
    EXPECT_EQ(plot->GetSamplesPerPixel(), 8);
    plot->ResetScale();
    EXPECT_EQ(plot->GetGainIndex(), 16);
    EXPECT_EQ(plot->GetVisibleSampleCount(), uint32_t(kWidth - 40) * 8);
}

TEST_F(LinePlotTest, ExtremeScalesStillDrawAndTerminate)
{
    Add(3000, 40);
    plot->SetTimeScale(10);     // more than 256 samples per pixel: a tick in every column
    plot->SetGainIndex(10000);  // less than one pixel between y ticks
    plot->Redraw();
    plot->DrawYAxis();
    EXPECT_EQ(Pixel(41, kZeroRow + 1), kAxis);
    plot->SetSignalScale(0);
    plot->Redraw();
    EXPECT_EQ(plot->GetSignalScale(), 1.0);
}

TEST_F(LinePlotTest, HiddenPlotHidesItsImageButStillPaintsTheAxis)
{
    Add(300, 40);
    plot->SetVisible(false);
    plot->Redraw();
    EXPECT_TRUE(image->isHidden());
    EXPECT_EQ(Pixel(60, 80), kBlack);
    plot->DrawYAxis();
    EXPECT_EQ(Pixel(40, 10), kAxis);
    plot->SetVisible(true);
    plot->Redraw();
    EXPECT_FALSE(image->isHidden());
    EXPECT_TRUE(IsCurve(60, 80));
}

TEST_F(LinePlotTest, CursorsArePickedPlacedAndRemoved)
{
    Add(1000, 40);
    plot->Redraw();
    TPlotCursor& a = plot->CursorA();
    TPlotCursor& b = plot->CursorB();
    Click(*plot, 100);
    EXPECT_EQ(a.x, 100);
    Click(*plot, 200);
    EXPECT_EQ(b.x, 200);
    Click(*plot, 20);  // left of the margin with both placed: nothing
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(b.x, 200);
    Click(*plot, 150);  // halfway: B
    EXPECT_EQ(b.x, 150);
    Click(*plot, 140, 10);  // nearer to B, dragged off the strip
    EXPECT_EQ(b.x, -1);
    plot->ClearCursors();
    plot->CursorMouseDown(100, true);  // a Ctrl-click places nothing
    plot->CursorMouseUp();
    EXPECT_EQ(a.x, -1);
    EXPECT_EQ(b.x, -1);
}

TEST_F(LinePlotTest, CursorLineIsDrawnOverTheCurve)
{
    Add(1000, 40);
    Click(*plot, 100);
    plot->Redraw();
    EXPECT_EQ(Pixel(100, 150), 0xFFFFFFu);
    EXPECT_EQ(Pixel(101, 150), kBlack);
}

// A click that picks a cursor up and drops it again before the next draw tick: the incremental
// update wipes the cursor where it stood, though it is no longer being dragged.
TEST_F(LinePlotTest, ACursorMovedBetweenTwoTicksLeavesNoTrace)
{
    Add(800, 40);  // the sweep ends at column 141: the updates repaint only from there on
    plot->Redraw();
    for (int x : {80, 120}) {
        plot->CursorMouseDown(x, false);
        plot->UpdatePlot();
        plot->CursorMouseUp();
    }
    struct Case
    {
        int press;  // nearer to the cursor to move
        int moveTo;
        int from;
    };
    // A moves, B moves, B is dropped on the y axis and so removed.
    for (const Case& c : {Case{85, 85, 80}, Case{115, 100, 120}, Case{98, 10, 100}}) {
        Click(*plot, c.press, c.moveTo);
        plot->UpdatePlot();
        if (c.moveTo > 40) {
            EXPECT_EQ(Pixel(c.moveTo, 150), 0xFFFFFFu) << c.from;
        }
        EXPECT_EQ(Pixel(c.from, 150), kBlack) << c.from;
    }
    EXPECT_EQ(plot->CursorB().x, -1);
    EXPECT_EQ(Pixel(85, 150), 0xFFFFFFu);
    EXPECT_EQ(Pixel(40, 150), kAxis);
}

TEST(LinePlotFormat, SecondsAreTruncatedToHundredths)
{
    EXPECT_EQ(TLinePlot::FormatSeconds(12.349).toStdString(), "12.34");
    EXPECT_EQ(TLinePlot::FormatSeconds(65.0).toStdString(), "65.00");
    EXPECT_EQ(TLinePlot::FormatSeconds(-3.0).toStdString(), "0.00");
}

TEST_F(LinePlotTest, WindowModeShowsTheWindowStartOnwards)
{
    Add(1000, 40);
    Add(1000, -40);
    plot->SetDisplayMode(PlotDisplayMode::Window);
    plot->SetWindowStart(1000);
    plot->Redraw();
    EXPECT_TRUE(IsCurve(60, 120));
    EXPECT_EQ(Pixel(60, 80), kBlack);
    EXPECT_EQ(plot->WindowPixelToSample(50), 1000u + 80);
    EXPECT_EQ(plot->WindowSampleToPixel(500), 40);
    EXPECT_EQ(plot->WindowSampleToPixel(1080), 50);

    // Once the samples fill the window, the next update redraws it whole, not column by column;
    // a window drawn whole asks for no further redraw, or every idle update would redraw it.
    plot->UpdatePlot();
    EXPECT_FALSE(plot->IsFullRedrawPending());
    Add(3000, 0);
    plot->UpdatePlot();
    EXPECT_TRUE(plot->IsFullRedrawPending());
    plot->UpdatePlot();
    EXPECT_FALSE(plot->IsFullRedrawPending());
    EXPECT_TRUE(IsCurve(300, kZeroRow));
}

// Titles come from the settings file and may be renamed: what a strip shows beside its cursors
// follows its kind. Each strip is drawn under its default title and renamed, with cursor A over 40.0
// and cursor B over -40.0 units; the texts that do not show the title must come out the same.
TEST(LinePlotKind, ARenamedStripKeepsItsUnitDecimalsAndRatio)
{
    QApplication* app = QtTestApplication();
    ASSERT_NE(app, nullptr);
    TDataBuffer buffer;
    for (int i = 0; i < 2000; ++i)
        buffer.Add(i < 1000 ? 80 : -80);
    const auto draw = [&](StripIndex kind, const char* title, TPlotViewOptions& view) {
        QWidget parent;
        auto* image = new TStripImage(&parent);
        image->SetImageSize(kWidth, kHeight);
        TLinePlot plot(image, nullptr, kind, QString::fromUtf8(title), kGreen, 20, 20, 2.0, 40, 0.5, 0, 1, 5, 10,
                       kAxis, 16, 0xFFFFFF, 0xFFFFFF, nullptr, &buffer);
        plot.SetTimeScale(3);
        plot.SetGainIndex(4);
        plot.SetViewOptions(&view);
        plot.Redraw();
        for (int x : {100, 200})
            Click(plot, x);
        plot.Redraw();
        return image->Image().copy();
    };
    const QRect unitLeftOfA(41, 18, 59, 13);  // below the name, which shows the title
    const QRect rightOfA(101, 0, 95, 45);     // value
    const QRect rightOfB(201, 0, kWidth - 201, 45);  // value, difference, ratio
    const QRect ratio(215, 28, kWidth - 215, 17);

    struct Case
    {
        StripIndex kind;
        const char* title;
        const char* renamed;
    };
    for (const Case& c : {Case{kVolume, "Volume", "Vol"}, Case{kFlow, "Flow", "Air flow"}, Case{kCO2, "CO2", "etCO2"},
                          Case{kPaw, "Pairway", "Paw"}, Case{kPes, "Pesoph", "Eso"}}) {
        TPlotViewOptions asNamed{true, true, true, 0, 0.0};
        TPlotViewOptions renamed = asNamed;
        if (c.kind == kPes) {  // the Paw strip is drawn first and hands its difference on
            draw(kPaw, "Pairway", asNamed);
            draw(kPaw, "Paw", renamed);
        }
        const QImage a = draw(c.kind, c.title, asNamed);
        const QImage b = draw(c.kind, c.renamed, renamed);
        EXPECT_TRUE(a.copy(unitLeftOfA) == b.copy(unitLeftOfA)) << c.renamed;
        EXPECT_TRUE(a.copy(rightOfA) == b.copy(rightOfA)) << c.renamed;
        EXPECT_TRUE(a.copy(rightOfB) == b.copy(rightOfB)) << c.renamed;
        EXPECT_EQ(renamed.lastDeltaPaw, asNamed.lastDeltaPaw) << c.renamed;
        if (c.kind == kPaw) {
            EXPECT_DOUBLE_EQ(asNamed.lastDeltaPaw, -80.0);
        }
        if (c.kind == kPes) {
            int text = 0;
            for (int x = ratio.left(); x <= ratio.right(); ++x)
                for (int y = ratio.top(); y <= ratio.bottom(); ++y)
                    text += a.pixel(x, y) == qRgb(255, 255, 255);
            EXPECT_GT(text, 20) << "the ratio is drawn";
        }
    }
}

// A loaded study in window mode, 3000 samples of 40 counts: breaths start at samples 1000, 1400,
// 2000 and 2600; the last one is still open. Their ends of inspiration were never found.
class ReviewPlotTest : public LinePlotTest
{
protected:
    ReviewPlotTest()
    {
        plot = std::make_unique<TLinePlot>(image, &study, kFlow, QStringLiteral("Flow"), kGreen, 20, 20, 2.0, 40, 0.5,
                                           0, 1, 5, 10, kAxis, 16, 0xFFFFFF, 0xFFFFFF, &study, &buffer);
        plot->SetTimeScale(3);
        plot->SetGainIndex(4);
        plot->SetDisplayMode(PlotDisplayMode::Window);
        int number = 0;
        for (uint32_t start : {1000u, 1400u, 2000u, 2600u}) {
            auto* b = new TBreath(&study, start, 0, number++, nullptr, study.GetLastBreath());
            study.AppendBreath(b);
            breaths.push_back(b);
        }
        Add(3000, 40);
    }
    StudyData study;
    std::vector<TBreath*> breaths;
};

TEST_F(ReviewPlotTest, BandsShowTheSelectedAndTheMarkedBreath)
{
    plot->SetWindowStart(1080);
    plot->CursorMouseMove(93, false);  // sample 1504: the second breath
    plot->SelectBreathAtMouse();
    plot->CursorMouseMove(168, false);  // sample 2104: the third
    plot->ToggleBreathMarkAtMouse();
    plot->Redraw();
    EXPECT_FALSE(breaths[0]->IsSelected());
    EXPECT_TRUE(breaths[1]->IsSelected());
    EXPECT_FALSE(breaths[2]->IsSelected());
    EXPECT_TRUE(breaths[2]->IsMarked());
    // Column 40 + (start - 1080) / 8 begins a breath's band; each is expiration only. The breath
    // the window starts in is black from the margin, the open one gets no band.
    const std::pair<int, TColor> probes[] = {{41, kBlack},     {79, kBlack},     {80, 0x555555}, {154, 0x555555},
                                             {155, 0x200000}, {229, 0x200000}, {230, kBlack},  {399, kBlack}};
    for (const auto& [x, colour] : probes)
        EXPECT_EQ(Pixel(x, 10), colour) << x;
    EXPECT_TRUE(IsCurve(100, 80));  // over the band

    // A second Ctrl-click unmarks; a click past the last complete breath selects none.
    plot->ToggleBreathMarkAtMouse();
    EXPECT_FALSE(breaths[2]->IsMarked());
    plot->CursorMouseMove(300, false);
    plot->SelectBreathAtMouse();
    for (TBreath* b : breaths)
        EXPECT_FALSE(b->IsSelected());
    // A click on the y axis takes the first shown sample, not one of a breath scrolled away.
    plot->SetWindowStart(1400);
    plot->CursorMouseMove(10, false);
    plot->SelectBreathAtMouse();
    EXPECT_FALSE(breaths[0]->IsSelected());
    EXPECT_TRUE(breaths[1]->IsSelected());
}

TEST_F(ReviewPlotTest, CursorKeysMoveOneCursorAndCursorsStayOnTheirSamples)
{
    plot->SetWindowStart(1000);
    Click(*plot, 100);  // A: sample 1480
    Click(*plot, 200);  // B: sample 2280
    TPlotCursor& a = plot->CursorA();
    TPlotCursor& b = plot->CursorB();
    plot->MoveCursorBySamples(8, false);  // the left-hand one
    EXPECT_EQ(a.sampleIndex, 1488);
    EXPECT_EQ(a.x, 101);
    EXPECT_EQ(b.sampleIndex, 2280);
    plot->MoveCursorBySamples(-16, true);  // the right-hand one
    EXPECT_EQ(b.sampleIndex, 2264);
    EXPECT_EQ(b.x, 198);
    EXPECT_EQ(a.sampleIndex, 1488);

    plot->SetWindowStart(1400);
    plot->Redraw();
    EXPECT_EQ(a.x, 51);
    EXPECT_EQ(b.x, 148);
    EXPECT_EQ(Pixel(51, 150), 0xFFFFFFu);
    EXPECT_EQ(Pixel(101, 150), kBlack);
}

// The study's events are written on the top strip at their samples, those before the window not.
TEST_F(ReviewPlotTest, EventTextsStandAtTheirSamplesOnTheTopStrip)
{
    struct Event final : StudyEvent
    {
        Event(int32_t at, std::string text) : at(at), text(std::move(text)) {}
        int32_t GetPosition() const override { return at; }
        std::string ToText() const override { return text; }
        int32_t at;
        std::string text;
    };
    study.AddEvent(std::make_unique<Event>(900, "early"));
    study.AddEvent(std::make_unique<Event>(1000, "start"));
    study.AddEvent(std::make_unique<Event>(1800, "IBW: 70(kg)"));
    plot->SetWindowStart(1000);
    plot->Redraw();
    const QColor grey = FromColorRef(0x969696);
    EXPECT_TRUE(ShowsText(image->Image(), 40, 14, QStringLiteral("start"), grey, 41));  // over the axis line
    EXPECT_TRUE(ShowsText(image->Image(), 140, 14, QStringLiteral("IBW: 70(kg)"), grey));
    int greyPixels = 0;
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y)
            greyPixels += image->Image().pixelColor(x, y) == grey;
    // A lower strip shows none.
    image->move(0, 60);
    image->ClearPicture();
    plot->Redraw();
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < 40; ++y)
            ASSERT_NE(image->Image().pixelColor(x, y), grey) << x << " " << y;
    EXPECT_GT(greyPixels, 20);
}

// A cursor whose sample the window has left behind stays visible just right of the axis, still
// reading its own sample, and the keys take it on from there.
TEST_F(ReviewPlotTest, ACursorBeforeTheWindowStaysAtTheMarginPlusOne)
{
    plot->SetWindowStart(1000);
    Click(*plot, 100);  // A: sample 1480
    plot->SetWindowStart(2000);
    plot->Redraw();
    TPlotCursor& a = plot->CursorA();
    EXPECT_EQ(a.x, 41);
    EXPECT_EQ(Pixel(41, 150), 0xFFFFFFu);
    EXPECT_EQ(Pixel(100, 150), kBlack);
    EXPECT_EQ(plot->DrawnCursorTexts(0).value, "20.0");
    EXPECT_TRUE(ShowsText(image->Image(), 46, 0, QStringLiteral("20.0")));
    plot->MoveCursorBySamples(1, false);
    EXPECT_EQ(a.sampleIndex, 1481);
    EXPECT_EQ(a.x, 41);
}

// Two cursors over a step from 40 to -20 counts (20.0 and -10.0 L/min) on the strip that carries
// the time axis: each shows the value and the time of the sample under it, the right-hand one the
// difference, and the time between them runs along the bottom.
TEST_F(LinePlotTest, CursorsShowValueDifferenceAndTimeOfTheirSamples)
{
    Add(800, 40);
    Add(1200, -20);
    TPlotViewOptions view{false, true, false, 0, 0.0};
    plot->SetViewOptions(&view);
    plot->SetTimeAxisStrip(true);
    plot->Redraw();
    for (int x : {100, 200})  // samples (x - 40) x 8: 480 and 1280
        Click(*plot, x);
    plot->Redraw();
    const auto& a = plot->DrawnCursorTexts(0);
    const auto& b = plot->DrawnCursorTexts(1);
    EXPECT_EQ(a.value, "20.0");
    EXPECT_EQ(a.time, "1.87");  // 480 / 256 s, truncated
    EXPECT_TRUE(a.delta.isEmpty());
    EXPECT_EQ(b.value, "-10.0");
    EXPECT_EQ(b.delta, "Δ: -30.0");  // right-hand minus left-hand
    EXPECT_EQ(b.time, "5.00");
    EXPECT_EQ(b.timeDelta, "Δ: 3.12");  // 800 samples
    const QImage& picture = image->Image();
    EXPECT_TRUE(ShowsText(picture, 105, 0, a.value));
    EXPECT_TRUE(ShowsText(picture, 205, 0, b.value));
    EXPECT_TRUE(ShowsText(picture, 210, 14, b.delta));
    EXPECT_TRUE(ShowsText(picture, 105, kHeight - 31, a.time));
    EXPECT_TRUE(ShowsText(picture, 210, kHeight - 18, b.timeDelta));
    EXPECT_EQ(Pixel(150, kHeight - 5), 0xFFFFFFu);  // the line between the cursors
    EXPECT_EQ(Pixel(150, kHeight - 8), kBlack);

    // Without the time axis the strip shows no times; with Deltas off no difference either.
    plot->SetTimeAxisStrip(false);
    view.deltas = false;
    image->ClearPicture();
    plot->Redraw();
    EXPECT_TRUE(plot->DrawnCursorTexts(1).delta.isEmpty());
    EXPECT_TRUE(plot->DrawnCursorTexts(1).timeDelta.isEmpty());
    for (int x = 201; x < 300; ++x)
        for (int y : {16, 22, 28, kHeight - 28, kHeight - 22, kHeight - 10, kHeight - 5})
            ASSERT_EQ(Pixel(x, y), kBlack) << x << " " << y;
}

// Cursor A right of B and near it: its texts go to the lower row, and the time between the cursors
// moves right of A's time, in a full redraw as in the incremental update.
TEST_F(LinePlotTest, TimeBetweenNearCursorsClearsTheTimeOfTheRightHandOne)
{
    Add(2000, 40);
    TPlotViewOptions view{false, true, false, 0, 0.0};
    plot->SetViewOptions(&view);
    plot->SetTimeAxisStrip(true);
    Click(*plot, 100);  // A
    Click(*plot, 60);   // B, 40 px left of A
    ASSERT_TRUE(plot->IsNearOtherCursor(plot->CursorA()));
    plot->UpdatePlot();  // the first update is a full redraw
    for (bool full : {true, false}) {
        image->ClearPicture();
        if (full)
            plot->Redraw();
        else
            plot->UpdatePlot();
        const auto& a = plot->DrawnCursorTexts(0);
        ASSERT_FALSE(a.timeDelta.isEmpty()) << full;
        QPainter p(&image->Image());
        p.setFont(PlotPainting::ArialFont(16));
        const int timeWidth = PlotPainting::TextWidth(p, a.time);
        p.end();
        EXPECT_TRUE(ShowsText(image->Image(), 100 + timeWidth + 10, kHeight - 18, a.timeDelta)) << full;
        EXPECT_TRUE(ShowsText(image->Image(), 105, kHeight + 14 - 31, a.time)) << full;
    }
}

// The Pes strip divides its difference by the one the Paw strip drew just before it; a hidden Paw
// strip hands on none, and the ratio shows its three blanks.
TEST(LinePlotRatio, PesOverPawAndAHiddenPawStrip)
{
    QApplication* app = QtTestApplication();
    ASSERT_NE(app, nullptr);
    QWidget parent;
    TDataBuffer paw;
    TDataBuffer pes;
    for (int i = 0; i < 2000; ++i) {
        paw.Add(i < 1000 ? 80 : -80);
        pes.Add(i < 1000 ? 40 : -40);
    }
    TPlotViewOptions view{false, true, true, 0, 0.0};
    const auto strip = [&](StripIndex kind, TDataBuffer* source) {
        auto* image = new TStripImage(&parent);
        image->SetImageSize(kWidth, kHeight);
        auto plot = std::make_unique<TLinePlot>(image, nullptr, kind, QStringLiteral("P"), kGreen, 50, 10, 8.0, 40,
                                                0.5, 0, 0, 5, 10, kAxis, 16, 0xFFFFFF, 0xFFFFFF, nullptr, source);
        plot->SetTimeScale(3);
        plot->SetViewOptions(&view);
        for (int x : {100, 200})
            Click(*plot, x);
        return std::pair(std::move(plot), image);
    };
    auto [pawPlot, pawImage] = strip(kPaw, &paw);
    auto [pesPlot, pesImage] = strip(kPes, &pes);
    pawPlot->Redraw();
    pesPlot->Redraw();
    EXPECT_EQ(pawPlot->DrawnCursorTexts(1).delta, "Δ: -20.0");
    EXPECT_EQ(pesPlot->DrawnCursorTexts(1).delta, "Δ: -10.0");
    EXPECT_EQ(pesPlot->DrawnCursorTexts(1).ratio, "ΔPes/ΔPaw: 0.50");
    EXPECT_TRUE(ShowsText(pesImage->Image(), 215, 28, pesPlot->DrawnCursorTexts(1).ratio));

    pawPlot->SetVisible(false);
    pawPlot->Redraw();
    pesPlot->Redraw();
    EXPECT_EQ(pesPlot->DrawnCursorTexts(1).ratio, "ΔPes/ΔPaw:    ");
    view.lastDeltaPaw = -20.0;  // what a drawing pass before the hiding left
    pawPlot->UpdatePlot();
    pesPlot->UpdatePlot();
    EXPECT_EQ(pesPlot->DrawnCursorTexts(1).ratio, "ΔPes/ΔPaw:    ");
}

// A study of square breaths: 100 samples breathing in at 50 counts, 200 out at -50, from sample 1
// on. Breaths start at 1, 301, 601 and 901 (the newest); each breathes in until its start + 99.
// At 4 samples per pixel from window start 0, sample s lies in column 40 + s / 4.
class ReviewBandsTest : public ::testing::Test
{
protected:
    ReviewBandsTest()
    {
        study.SetFlowGain(10);
        StudySignals* signals = study.GetLiveSignals();
        for (int s = 1; s < 1300; ++s) {
            const int f = (s - 1) % 300 < 100 ? 50 : -50;
            signals->PushSamples(f, 0, 0, 0, 0, 0, 0, 0, 0);
        }
        for (uint32_t start : {1u, 301u, 601u, 901u}) {
            auto* b = new TBreath(&study, start, start == 901 ? 0 : start + 300, int(start), nullptr,
                                  study.GetLastBreath());
            study.AppendBreath(b);
            breaths.push_back(b);
        }
        image = new TStripImage(&parent);
        image->SetImageSize(kWidth, kHeight);
        plot = std::make_unique<TLinePlot>(image, &study, kFlow, QStringLiteral("Flow"), kGreen, 20, 20, 2.0, 40, 0.5,
                                           0, 1, 5, 10, kAxis, 16, 0xFFFFFF, 0xFFFFFF, &study, study.GetFlowBuffer());
        plot->SetTimeScale(2);
        plot->SetGainIndex(4);
        plot->SetDisplayMode(PlotDisplayMode::Window);
        plot->UpdateSampleCount();
    }
    TColor Pixel(int x, int y) const { return PixelOf(image->Image(), x, y); }

    QApplication* app = QtTestApplication();
    QWidget parent;
    StudyData study;
    std::vector<TBreath*> breaths;
    TStripImage* image;
    std::unique_ptr<TLinePlot> plot;
};

TEST_F(ReviewBandsTest, InspirationIsLighterAndTheBandsOutlastTheIncrementalUpdate)
{
    ASSERT_EQ(breaths[1]->GetEndOfInspiration(), 400u);
    plot->CursorMouseMove(150, false);  // sample 440: the second breath
    plot->ToggleBreathMarkAtMouse();
    plot->SelectBreathAtMouse();
    plot->CursorMouseMove(220, false);  // sample 720: the third
    plot->ToggleBreathMarkAtMouse();
    EXPECT_TRUE(breaths[1]->IsSelected() && breaths[1]->IsMarked());
    EXPECT_TRUE(breaths[2]->IsMarked() && !breaths[2]->IsSelected());

    // Columns: breath 1 breathes in over 115..138 and out over 139..189, breath 2 over 190..213 and
    // 214..264; the first breath's band begins at the margin, the newest breath has none.
    const std::pair<int, TColor> probes[] = {
        {41, 0x202020},  {63, 0x202020},  {64, 0x000000},  {114, 0x000000}, {115, 0x957575}, {138, 0x957575},
        {139, 0x755555}, {189, 0x755555}, {190, 0x402020}, {213, 0x402020}, {214, 0x200000}, {264, 0x200000},
        {265, 0x000000}, {390, 0x000000},
    };
    for (int pass : {0, 1, 2}) {
        if (pass == 0)
            plot->Redraw();
        else
            plot->UpdatePlot();  // the study is shorter than the window: column redraws
        for (const auto& [x, colour] : probes)
            EXPECT_EQ(Pixel(x, 10), colour) << "column " << x << " pass " << pass;
    }
    EXPECT_FALSE(plot->IsFullRedrawPending());
}

}  // namespace
