/*
 * Tests of the loops window, which draws a LoopsAnalysis into three label pixmaps: Image6 for flow
 * against volume, and Image7 and Image8 for Paw and Pes against volume. Each test feeds samples
 * with AddSample, whose arguments the cases below use in the order volume, flow, Paw, Pes. It then
 * calls RedrawAll and reads pixels at offsets from an origin placed at fixed fractions of the
 * image size. A window that was never shown gets no pixmap at all.
 */
#include "analysis/qt/TFormLoops.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/IniFile.h"
#include "tests/analysis_qt/WindowProbes.h"
#include "tests/app/QtTestApplication.h"

namespace {
// Writes the loop colour into a settings file of its own and closes it so the text is on disk.
// Then it builds the analysis from that file and the form around the analysis. The form is resized
// but not shown; each test shows it when it needs pictures.
class FormLoopsTest : public ::testing::Test
{
protected:
    FormLoopsTest()
    {
        QtTestApplication();
        QFile f(dir.filePath("settings.ini"));
        // A failed open marks the test failed but lets the constructor go on.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // 0x0000FF comes out red in the picture: the file's low byte is taken as red.
        f.write("[Loop]\r\nloopColorFV=0x0000FF\r\n");
        f.close();
        loops = std::make_unique<LoopsAnalysis>(TIniFile(dir.filePath("settings.ini").toStdString()));
        // The form holds the analysis, so loops is declared before form and outlives it.
        form = std::make_unique<TFormLoops>(nullptr, *loops);
        form->resize(470, 535);
    }

    // The image is null while the label has no pixmap, as for a window never shown.
    QImage Picture(const char* name) { return form->findChild<QLabel*>(name)->pixmap().toImage(); }

    QTemporaryDir dir;
    std::unique_ptr<LoopsAnalysis> loops;
    std::unique_ptr<TFormLoops> form;
};
}

TEST_F(FormLoopsTest, FlowVolumeLoopAtZeroVolumeStands25PixelsRightOfTheOrigin)
{
    form->show();
    // Lets the show and its layout take effect before drawing.
    QApplication::processEvents();
    for (int flow = -20; flow <= 20; ++flow)
        loops->AddSample(0, flow, 0, 0);
    form->RedrawAll();
    const QImage img = Picture("Image6");
    ASSERT_FALSE(img.isNull());
    // The origin sits at 20 % of the width and 60 % of the height: a 400 by 300 image puts it at
    // (80, 180).
    const int x0 = int(img.width() * 0.2), y0 = int(img.height() * 0.6);
    // At zero volume the loop lies 25 pixels right of the axis, and the column before it stays
    // black.
    EXPECT_EQ(img.pixelColor(x0 + 25, y0 + 2), QColor(255, 0, 0)); // the colour read from the file
    EXPECT_EQ(img.pixelColor(x0 + 24, y0 + 2), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(x0, y0 + 30), QColor(0x46, 0x46, 0x46)); // vertical axis
}

TEST_F(FormLoopsTest, ZoomButtonsStartAtFiveAndStopAtOne)
{
    // Every loop starts at zoom 5; BitBtn8 raises the flow-volume zoom by one.
    EXPECT_EQ(form->GetZoom(TFormLoops::kFlowVolume), 5);
    form->findChild<QPushButton*>("BitBtn8")->click();
    EXPECT_EQ(form->GetZoom(TFormLoops::kFlowVolume), 6);
    // Ten clicks would take 5 to -5, but the Paw-volume zoom stops at 1, and the Pes-volume zoom
    // is not touched.
    for (int i = 0; i < 10; ++i)
        form->findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(form->GetZoom(TFormLoops::kPawVolume), 1);
    EXPECT_EQ(form->GetZoom(TFormLoops::kPesVolume), 5);
}

TEST_F(FormLoopsTest, HiddenWindowIsNotDrawn)
{
    loops->AddSample(0, 0, 0, 0);
    form->RedrawAll();
    // Never shown, the label gets no pixmap.
    EXPECT_TRUE(Picture("Image8").isNull());
}

// The pressure loops put the pressure across and the volume upwards: at zoom 5, 10 cmH2O (80
// counts) lie 10 pixels right of the origin and 300 ml 30 pixels above it.
TEST_F(FormLoopsTest, PressureLoopsPutPressureAcrossAndVolumeUp)
{
    form->show();
    QApplication::processEvents();
    // Volumes 0 to 300 ml in steps of 5, at a fixed Paw of 80 and Pes of 160 counts, draw a
    // vertical line in each pressure loop.
    for (int volume = 0; volume <= 300; volume += 5)
        loops->AddSample(volume, 0, 80, 160);
    form->RedrawAll();
    struct Case
    {
        const char* image;
        int pixelsRight;
        QColor colour;
    };
    // The settings colours appear byte-reversed in QColor: 0xC0C080 becomes (0x80, 0xC0, 0xC0).
    const Case cases[] = {
        {"Image7", 10, QColor(0x80, 0xC0, 0xC0)}, // Paw 10 cmH2O, colour 0xC0C080
        {"Image8", 20, QColor(0x80, 0xFF, 0x80)}, // Pes 20 cmH2O, colour 0x80FF80
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const QImage img = Picture(c.image);
        ASSERT_FALSE(img.isNull());
        // The origin is at half the width and 85 % of the height. 5, 15 and 25 pixels up lie
        // inside the 0 to 300 ml line, at 10 ml per pixel.
        const int x0 = int(img.width() * 0.5), y0 = int(img.height() * 0.85);
        for (int up : {5, 15, 25})
            EXPECT_EQ(img.pixelColor(x0 + c.pixelsRight, y0 - up), c.colour) << up;
        EXPECT_EQ(img.pixelColor(x0 + c.pixelsRight, y0 - 35), QColor(0, 0, 0)) << "above the largest volume";
        // Two columns to the right stays black, beside the line.
        EXPECT_EQ(img.pixelColor(x0 + c.pixelsRight + 2, y0 - 15), QColor(0, 0, 0));
    }
}

TEST_F(FormLoopsTest, AxesTakeThePenWidth)
{
    form->show();
    QApplication::processEvents();
    // Counts the axis grey in the Paw loop.
    const auto axisPixels = [this] { return CountPixels(Picture("Image7"), 0x464646); };
    form->RedrawAll();
    const int thin = axisPixels();
    form->SetLineWidth(1.0); // the loops always take 2
    form->RedrawAll();
    // At width 1.0 the axes take more than half again as many pixels as at the window's starting
    // width.
    EXPECT_GT(axisPixels(), thin * 3 / 2);
}

// The draw timer asks for the loops every 16th tick: a loop that did not change is not drawn again,
// one that grew is.
TEST_F(FormLoopsTest, AnUnchangedLoopIsNotDrawnAgain)
{
    form->show();
    QApplication::processEvents();
    for (int flow = -20; flow <= 20; ++flow)
        loops->AddSample(0, flow, 0, 0);
    form->RedrawAll();
    // A pixmap's cacheKey changes when a new one is set, so an equal key means the loop was not
    // drawn again.
    const auto key = [this](const char* name) { return form->findChild<QLabel*>(name)->pixmap().cacheKey(); };
    const qint64 drawn[] = {key("Image6"), key("Image7"), key("Image8")};
    for (int tick = 0; tick < 5; ++tick)
        form->RedrawAll();
    EXPECT_EQ(key("Image6"), drawn[0]);
    EXPECT_EQ(key("Image7"), drawn[1]);
    EXPECT_EQ(key("Image8"), drawn[2]);
    // Flow 21 extends the flow-volume loop, so its picture is drawn anew.
    loops->AddSample(0, 21, 0, 0);
    form->RedrawAll();
    EXPECT_NE(key("Image6"), drawn[0]);
    // A resize clears the pictures: they are drawn again, whatever the loops.
    form->resize(500, 560);
    // Lets the resize reach the window before drawing.
    QApplication::processEvents();
    form->RedrawAll();
    EXPECT_FALSE(Picture("Image7").isNull());
}
