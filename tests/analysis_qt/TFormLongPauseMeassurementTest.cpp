// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tests/fixtures/LungStudyFeed.h"

#include "analysis/qt/TFormLongPauseMeassurement.h"

#include <gtest/gtest.h>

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
#include "model/TBreath.h"
#include "platform/FormatValue.h"
#include "platform/IniFile.h"
#include "tests/analysis_qt/WindowProbes.h"
#include "tests/app/QtTestApplication.h"

namespace {

// Written as plotColorPaw; each half of the picture must hold more than 100 pixels of it.
constexpr uint32_t kPawColour = 0x00FF00; // from the settings file
// Placed cursors and their texts are expected in white.
constexpr uint32_t kCursorColour = 0xFFFFFF;

// Declaration order builds study before the analysis and the feed that take it. The form comes
// last, in the constructor body, and is destroyed first.
class FormLongPauseTest : public ::testing::Test
{
protected:
    // Replaces drawingSuspended with a read of the suspended member, then stops both timers after
    // showing. Values and picture then change only when a test calls ParamTimerTimer or
    // DrawTimerTimer.
    FormLongPauseTest()
    {
        QtTestApplication();
        SetDecimalSeparator('.');
        const std::string settings = dir.filePath(QStringLiteral("settings.ini")).toStdString();
        TIniFile(settings).WriteInteger("Plot", "plotColorPaw", int(kPawColour));
        form = std::make_unique<TFormLongPauseMeassurement>(nullptr, pauses, settings, false);
        // Captures this: setting suspended to true makes the next value tick leave the labels as
        // they are.
        form->drawingSuspended = [this] { return suspended; };
        form->resize(943, 552);
        form->show();
        form->DrawTimer()->stop();
        form->ParamTimer()->stop();
    }
    QLabel* Label(const char* name) const { return form->findChild<QLabel*>(QString::fromLatin1(name)); }
    QString Text(const char* name) const { return Label(name)->text(); }
    QToolButton* Button(const char* name) const { return form->findChild<QToolButton*>(QString::fromLatin1(name)); }
    QString Glyph(const char* name) const { return Button(name)->property("glyph").toString(); }
    int Pixels(uint32_t colour, int fromX, int toX) const
    {
        return CountPixels(form->Picture(), colour, 0, Columns(form->Picture(), fromX, toX));
    }
    // Sends a press and then a release at (x, 30) straight to the ImageMeass strip; the release
    // lists no held button. One click places a cursor at that column.
    void Click(int x)
    {
        auto* image = form->findChild<TStripImage*>(QStringLiteral("ImageMeass"));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const QPointF at(x, 30);
            QMouseEvent e(type, at, image->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(image, &e);
        }
    }
    // Walks n links from the first breath. n = 2 advances twice and gives the third breath, and n
    // = 0 gives the first. Returns null once the list runs out.
    TBreath* NthBreath(int n) const
    {
        TBreath* b = study.GetFirstBreath();
        while (b && n-- > 0)
            b = b->GetNext();
        return b;
    }

    QTemporaryDir dir;
    StudyData study;
    LongPauseAnalysis pauses{study, false};
    LungStudyFeed feed{study, LungWithHolds({2, 5}, {7})};
    bool suspended = false;
    std::unique_ptr<TFormLongPauseMeassurement> form;
};

TEST_F(FormLongPauseTest, ShowsTheLatestHoldsSideBySide)
{
    // Before any breath, the plateau label shows "0.0", the caption has no time, and Label1 is
    // hidden.
    EXPECT_EQ(Text("Label11"), "0.0");
    EXPECT_EQ(Text("Label3"), "Inspiatory long pause");
    EXPECT_TRUE(Label("Label1")->isHidden());
    feed.Run(60);
    suspended = true; // while signals are reset or a study loads, the values wait
    form->ParamTimerTimer();
    // While held back, the tick leaves "0.0" in place.
    EXPECT_EQ(Text("Label11"), "0.0");

    suspended = false;
    // Once released, the tick copies the newest inspiratory and expiratory long pauses into the
    // labels.
    form->ParamTimerTimer();
    const TBreath* insp = pauses.Breath(LongPauseAnalysis::kInspiratory);
    const TBreath* exp = pauses.Breath(LongPauseAnalysis::kExpiratory);
    ASSERT_TRUE(insp && exp);
    EXPECT_TRUE(insp->IsInspiratoryLongPause() && exp->IsExpiratoryLongPause());
    // The inspiratory values come from the paused breath itself, and the expiratory ones from the
    // breath after the expiratory pause, all with one decimal.
    EXPECT_EQ(Text("Label11").toStdString(), FormatValue(insp->GetPplat(), 1));
    EXPECT_EQ(Text("Label23").toStdString(), FormatValue(insp->GetPLei(), 1));
    EXPECT_EQ(Text("Label7").toStdString(), FormatValue(exp->GetNext()->GetPEEP(), 1));
    EXPECT_EQ(Text("Label20").toStdString(), FormatValue(exp->GetNext()->GetPLee(), 1));
    const QString time = QString::fromStdString(LongPauseAnalysis::TimeText(insp->GetStart()));
    // The inspiratory pause's time follows the unit, and appears in parentheses in the caption.
    EXPECT_EQ(Text("Label12"), "cmH2O " + time);
    EXPECT_EQ(Text("Label3"), "Inspiratory long pause (" + time + ")");
    EXPECT_FALSE(Label("Label1")->isHidden());
    // The newest inspiratory pause is shown, so only its left arrow is active; the expiratory left
    // arrow is grey.
    EXPECT_EQ(Glyph("LeftArrow"), "LEFT_ARROW_NORMAL");
    EXPECT_EQ(Glyph("RightArrow"), "RIGHT_ARROW_GREY");
    EXPECT_EQ(Glyph("LeftArrowExp"), "LEFT_ARROW_GREY");

    // Both breaths drawn, each in its half.
    form->DrawTimerTimer();
    // Half the width splits the picture into its two halves; the 1 << 20 bound reaches past the
    // right edge.
    const int hw = form->Picture().width() / 2;
    EXPECT_GT(Pixels(kPawColour, 0, hw), 100);
    EXPECT_GT(Pixels(kPawColour, hw, 1 << 20), 100);

    // Reset clears at once: no paw pixels remain without a draw tick, the left arrow greys, and
    // the analysis forgets its inspiratory breath.
    form->ResetForStudy();
    EXPECT_EQ(Pixels(kPawColour, 0, 1 << 20), 0);
    EXPECT_EQ(Glyph("LeftArrow"), "LEFT_ARROW_GREY");
    EXPECT_EQ(pauses.Breath(LongPauseAnalysis::kInspiratory), nullptr);
}

TEST_F(FormLongPauseTest, ArrowsCursorsAndScreenshot)
{
    feed.Run(60);
    form->ParamTimerTimer();
    // Going left turns off automatic following for the inspiratory side.
    Button("LeftArrow")->click();
    EXPECT_FALSE(form->findChild<QCheckBox*>(QStringLiteral("CheckBoxInspAuto"))->isChecked());
    form->ParamTimerTimer();
    // After the tick the earlier inspiratory pause, on the third breath, is shown, with the left
    // arrow grey and the right active.
    EXPECT_EQ(pauses.Breath(LongPauseAnalysis::kInspiratory), NthBreath(2));
    EXPECT_EQ(Glyph("LeftArrow"), "LEFT_ARROW_GREY");
    EXPECT_EQ(Glyph("RightArrow"), "RIGHT_ARROW_NORMAL");
    Button("RightArrow")->click();
    // The right arrow moves on to the sixth breath without a tick in between.
    EXPECT_EQ(pauses.Breath(LongPauseAnalysis::kInspiratory), NthBreath(5));

    // A cursor in the left half: its line and its three texts.
    Click(200);
    form->DrawTimerTimer();
    // More than three quarters of the cursor's column is white.
    EXPECT_GT(Pixels(kCursorColour, 200, 201), form->Picture().height() * 3 / 4);
    // Columns 205 to 330, right of the line, hold the cursor's texts.
    EXPECT_GT(Pixels(kCursorColour, 205, 330), 100);

    EXPECT_EQ(form->minimumSize(), QSize(800, 400));
    int shots = 0;
    // Checks each request where it arrives: the picture has the window's size, and the source
    // names the long pause window. shots counts the calls.
    form->savePicture = [&](const ScreenshotRequest& r) {
        EXPECT_EQ(r.picture.size(), form->size());
        EXPECT_EQ(r.source, ScreenshotSource::LongPause);
        ++shots;
    };
    Button("ScreenshotButton")->click();
    EXPECT_EQ(shots, 1);
}

// The window's timers run while it is shown: the values every 250 ms, the picture every 10 ms. A
// tick that finds nothing changed paints nothing and sets no arrow glyph anew; a placed cursor
// changes the picture, and the next tick draws it.
TEST_F(FormLongPauseTest, ATimerTickThatChangesNothingPaintsNothing)
{
    feed.Run(60);
    form->ParamTimerTimer();
    form->DrawTimerTimer();
    QImage& picture = form->findChild<TStripImage*>(QStringLiteral("ImageMeass"))->Image();
    const QRgb mark = 0xFFFF00FF;
    picture.setPixel(3, 3, mark);
    // cacheKey changes when a new icon is set, so an unchanged key shows that the ticks set no
    // glyph.
    const qint64 glyph = Button("LeftArrow")->icon().cacheKey();
    for (int tick = 0; tick < 10; ++tick) {
        form->ParamTimerTimer();
        form->DrawTimerTimer();
    }
    // Ten pairs of ticks with nothing new leave both the mark and the icon untouched.
    EXPECT_EQ(picture.pixel(3, 3), mark);
    EXPECT_EQ(Button("LeftArrow")->icon().cacheKey(), glyph);

    Click(200);
    form->DrawTimerTimer();
    // The placed cursor changed the picture, so the draw tick repaints it and covers the mark.
    EXPECT_NE(picture.pixel(3, 3), mark);
    EXPECT_GT(Pixels(kCursorColour, 200, 201), form->Picture().height() * 3 / 4);
}

} // namespace
