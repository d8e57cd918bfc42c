// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tests/fixtures/LungStudyFeed.h"

#include "analysis/qt/TFormEsophagicMonitor.h"

#include <gtest/gtest.h>

#include <optional>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "gui/TStripImage.h"
#include "gui/ColorRef.h"
#include "model/StudyData.h"
#include "model/TOcclusion.h"
#include "platform/FormatValue.h"
#include "platform/IniFile.h"
#include "tests/analysis_qt/WindowProbes.h"
#include "tests/app/QtTestApplication.h"

namespace {

// Written into the settings file as plotColorPaw before the form is built. The tests count pixels
// of this colour, and of HalfColour of it, to find the paw curve.
constexpr uint32_t kPawColour = 0x00FF00;   // from the settings file
// Written as plotColorCursorPlace. A cursor still held by the mouse is expected in this colour
// until the button is released.
constexpr uint32_t kPlaceColour = 0x0000FF; // a dragged cursor, from the settings file
// Not written to the settings: placed cursors are expected in plain white.
constexpr uint32_t kCursorColour = 0xFFFFFF;

// Members are built in declaration order, and the initialisers rely on it: study comes before the
// monitor that takes it, and both come before the feed that takes them. The form is built last, in
// the constructor body; being declared last, it is also destroyed first, while the monitor it was
// handed still exists.
class FormEsophagicMonitorTest : public ::testing::Test
{
protected:
    // The settings are written before the form is constructed with their path. The draw timer is
    // stopped once the form is shown, so the picture and the labels change only when a test calls
    // DrawTimerTimer itself.
    FormEsophagicMonitorTest()
    {
        QtTestApplication();
        // With '.' as separator, label texts compare equal to FormatValue strings such as "1.25".
        SetDecimalSeparator('.');
        const std::string settings = dir.filePath(QStringLiteral("settings.ini")).toStdString();
        TIniFile ini(settings);
        ini.WriteInteger("Plot", "plotColorPaw", int(kPawColour));
        ini.WriteInteger("Plot", "plotColorCursorPlace", int(kPlaceColour));
        form = std::make_unique<TFormEsophagicMonitor>(nullptr, monitor, settings, false);
        form->resize(900, 450);
        form->show();
        // Shown first, then stopped: every tick in these tests is driven by hand.
        form->DrawTimer()->stop();
    }
    QString Text(const char* name) const { return form->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    QString Glyph(const char* name) const
    {
        // The arrow buttons carry their glyph name in the dynamic "glyph" property, e.g.
        // "LEFT_ARROW_GREY" once the first occlusion is shown.
        return form->findChild<QToolButton*>(QString::fromLatin1(name))->property("glyph").toString();
    }
    QCheckBox* Auto() const { return form->findChild<QCheckBox*>(QStringLiteral("CheckBox1")); }
    // Counts pixels of a colour over the column range from fromX to toX; a single column x is
    // asked as x, x + 1. The default upper bound, 1 << 20, lies beyond any width used here, so
    // without arguments the whole picture is counted.
    int Pixels(uint32_t colour, int fromX = 0, int toX = 1 << 20) const
    {
        return CountPixels(form->Picture(), colour, 0, Columns(form->Picture(), fromX, toX));
    }
    // Cursor columns are drawn from top to bottom.
    bool LineAt(int x, uint32_t colour) const { return Pixels(colour, x, x + 1) > form->Picture().height() * 3 / 4; }
    // Sends a mouse event straight to the ImageOcc strip at (x, 20) in its own coordinates;
    // sendEvent delivers it at once, without the event loop. Press and move list the left button
    // as held and the release lists none, as a real release does. A drag is press, move, release.
    void Mouse(QEvent::Type type, int x)
    {
        auto* image = form->findChild<TStripImage*>(QStringLiteral("ImageOcc"));
        const QPointF at(x, 20);
        QMouseEvent e(type, at, image->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(image, &e);
    }
    // Asks the analysis where the cursors and the text go for the picture's present size, so the
    // tests can look for lines at those columns without reading them off the pixels.
    OcclusionAnalysis::Picture Layout() { return monitor.Compose(form->Picture().width(), form->Picture().height()); }

    QTemporaryDir dir;
    StudyData study;
    // Takes study, so study must be declared above it.
    OcclusionAnalysis monitor{study};
    LungStudyFeed feed{study, LungWithHolds({3}, {7}, 8), &monitor};
    std::unique_ptr<TFormEsophagicMonitor> form;
};

TEST_F(FormEsophagicMonitorTest, ShowsTheDetectedOcclusion)
{
    // Before any data the slope label shows "-" and the fit label only its caption.
    EXPECT_EQ(Text("Label7"), "-");
    EXPECT_EQ(Text("Label6"), "BaydurFit: ");
    form->DrawTimerTimer();
    // With no occlusion the tick leaves every pixel black: the count equals width times height.
    EXPECT_EQ(Pixels(0x000000), form->Picture().width() * form->Picture().height());

    feed.Run(60);
    EXPECT_EQ(Text("Label7"), "-"); // the labels follow at the draw timer
    // This tick both redraws and copies the newest occlusion's values into the labels.
    form->DrawTimerTimer();
    const TOcclusion* shown = study.GetLastOcclusion();
    ASSERT_NE(shown, nullptr);
    // Ratio and slope use two decimals; both time labels show the occlusion's own time text.
    EXPECT_EQ(Text("Label11").toStdString(), FormatValue(shown->GetRatio(), 2));
    EXPECT_EQ(Text("Label7").toStdString(), FormatValue(shown->GetSlope(), 2));
    EXPECT_EQ(Text("Label8").toStdString(), shown->TimeText());
    EXPECT_EQ(Text("Label12").toStdString(), shown->TimeText());
    // The last occlusion is shown, so only the left arrow, towards older ones, is active.
    EXPECT_EQ(Glyph("LeftArrow"), "LEFT_ARROW_NORMAL");
    EXPECT_EQ(Glyph("RightArrow"), "RIGHT_ARROW_GREY");

    // Paw bright during the occlusion and dim around it; the two cursors at start and peak.
    EXPECT_GT(Pixels(kPawColour), 100);
    EXPECT_GT(Pixels(HalfColour(kPawColour)), 50);
    const OcclusionAnalysis::Picture p = Layout();
    ASSERT_EQ(p.cursors.size(), 2u);
    // LineAt needs more than three quarters of the column in the colour: in a picture 400 high,
    // that is over 300 pixels.
    for (const auto& c : p.cursors)
        EXPECT_TRUE(LineAt(c.x, kCursorColour)) << c.x;
}

TEST_F(FormEsophagicMonitorTest, ArrowsCaptureAndReset)
{
    feed.Run(60);
    const TOcclusion* first = study.GetFirstOcclusion();
    const TOcclusion* last = study.GetLastOcclusion();
    form->DrawTimerTimer();
    // Going left to the first occlusion shows it and unticks automatic following; the left arrow
    // greys and the right one becomes active.
    form->findChild<QToolButton*>(QStringLiteral("LeftArrow"))->click();
    EXPECT_EQ(Text("Label8").toStdString(), first->TimeText());
    EXPECT_FALSE(Auto()->isChecked());
    EXPECT_EQ(Glyph("LeftArrow"), "LEFT_ARROW_GREY");
    EXPECT_EQ(Glyph("RightArrow"), "RIGHT_ARROW_NORMAL");
    form->findChild<QToolButton*>(QStringLiteral("RightArrow"))->click();
    EXPECT_EQ(Text("Label8").toStdString(), last->TimeText());

    // Capture from what the strips show.
    Auto()->click();
    // The monitor itself follows the tick, not just the box.
    ASSERT_TRUE(monitor.IsAutoChecked());
    // The captured stretch ends 1000 samples before the paw buffer's end and starts 2000 before
    // that: with 20000 samples it runs from 17000 to 19000.
    const uint32_t end = study.GetPawBuffer()->GetCount() - 1000;
    // Replaces how the form learns the visible stretch, so capture takes these fixed bounds
    // whatever the strips show.
    form->visibleStretch = [end] { return OcclusionAnalysis::Stretch{end - 2000, end}; };
    // BitBtn3 captures. The stretch becomes a new last occlusion, its time goes to Label8, and
    // automatic following is turned off in both the box and the monitor.
    form->findChild<QToolButton*>(QStringLiteral("BitBtn3"))->click();
    const TOcclusion* captured = study.GetLastOcclusion();
    ASSERT_NE(captured, last);
    EXPECT_EQ(captured->GetEnd(), end);
    EXPECT_EQ(captured->GetStart(), end - 2000);
    EXPECT_EQ(Text("Label8").toStdString(), captured->TimeText());
    EXPECT_FALSE(Auto()->isChecked());
    EXPECT_FALSE(monitor.IsAutoChecked());

    EXPECT_EQ(form->minimumSize(), QSize(800, 400));
    // TakenScreenshot's service takes the place of the form's own saving. It records the size and
    // source of the picture the button hands over.
    TakenScreenshot shot;
    form->savePicture = shot.Service();
    form->findChild<QToolButton*>(QStringLiteral("ScreenshotButton"))->click();
    EXPECT_EQ(shot.size, form->size());
    EXPECT_EQ(shot.source, ScreenshotSource::Occlusion);

    // A new study clears the values to "-" and the time to empty, and greys the left arrow; the
    // next tick blanks the picture.
    form->ResetForStudy();
    EXPECT_EQ(Text("Label11"), "-");
    EXPECT_EQ(Text("Label7"), "-");
    EXPECT_EQ(Text("Label8"), "");
    EXPECT_EQ(Glyph("LeftArrow"), "LEFT_ARROW_GREY");
    form->DrawTimerTimer();
    EXPECT_EQ(Pixels(0x000000), form->Picture().width() * form->Picture().height());
}

TEST_F(FormEsophagicMonitorTest, MouseDragsACursor)
{
    feed.Run(60);
    form->DrawTimerTimer();
    const OcclusionAnalysis::Picture before = Layout();
    // The second cursor, named peak here.
    const int peak = before.cursors[1].x;
    const int to = peak + 60;
    // Pressing 2 pixels beside the cursor still grabs it; the move drags it 60 pixels right.
    Mouse(QEvent::MouseButtonPress, peak + 2);
    Mouse(QEvent::MouseMove, to);
    form->DrawTimerTimer();
    // While the button is held, the moved cursor is drawn in the place colour and the white line
    // at the old column is gone.
    EXPECT_TRUE(LineAt(to, kPlaceColour));
    EXPECT_FALSE(LineAt(peak, kCursorColour));
    Mouse(QEvent::MouseButtonRelease, to);
    form->DrawTimerTimer();
    // After release it is a white cursor again, and the text follows 5 pixels right of it.
    EXPECT_TRUE(LineAt(to, kCursorColour));
    EXPECT_EQ(Layout().textX, to + 5);

    // Hidden, the window neither draws nor takes the labels; shown again it does.
    form->hide();
    form->ResetForStudy();
    // While hidden, showing an occlusion and ticking neither draws nor fills Label8.
    monitor.ShowOcclusion(study.GetFirstOcclusion());
    form->DrawTimerTimer();
    EXPECT_EQ(Text("Label8"), "");
    form->show();
    // Showing the window is enough: the labels catch up without a timer tick.
    EXPECT_EQ(Text("Label8").toStdString(), study.GetFirstOcclusion()->TimeText());
}

// The window's own 10 ms timer runs while it is shown: a tick that finds the picture unchanged
// paints nothing; a dragged cursor changes it, and the next tick draws it.
TEST_F(FormEsophagicMonitorTest, ATimerTickThatChangesNothingPaintsNothing)
{
    feed.Run(60);
    form->DrawTimerTimer();
    // A reference to the strip's own image, so later reads see whatever the ticks paint into it.
    QImage& picture = form->findChild<TStripImage*>(QStringLiteral("ImageOcc"))->Image();
    // An opaque colour set by hand at (3, 3). It survives only while no tick repaints the picture.
    const QRgb mark = 0xFFFF00FF;
    picture.setPixel(3, 3, mark);
    for (int tick = 0; tick < 10; ++tick)
        form->DrawTimerTimer();
    // Ten ticks with nothing changed leave the mark, so none of them painted.
    EXPECT_EQ(picture.pixel(3, 3), mark);

    const int peak = Layout().cursors[1].x;
    Mouse(QEvent::MouseButtonPress, peak + 2);
    Mouse(QEvent::MouseMove, peak + 60);
    form->DrawTimerTimer();
    // The drag changed the picture, so the next tick repaints it and the mark is gone.
    EXPECT_NE(picture.pixel(3, 3), mark);
    EXPECT_TRUE(LineAt(peak + 60, kPlaceColour));
    // Ends the drag started above.
    Mouse(QEvent::MouseButtonRelease, peak + 60);
}

} // namespace
