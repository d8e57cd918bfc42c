// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tests/fixtures/LungStudyFeed.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include "analysis/qt/TFormEsophagicMonitor.h"
#include "analysis/qt/TFormLongPauseMeassurement.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TOcclusion.h"
#include "tests/app/QtTestApplication.h"

namespace {

// Sends the key to the window; true when the window used it.
bool Press(QWidget& w, int key, Qt::KeyboardModifiers modifiers)
{
    // sendEvent delivers the event synchronously, so the accepted flag read straight after shows
    // whether the window's key handler took the key.
    QKeyEvent e(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

TEST(ReviewManoeuvreWindows, OcclusionCursorKeys)
{
    QtTestApplication();
    QTemporaryDir dir;
    StudyData study;
    // Fills 8000 samples so the occlusion at 5000 to 5600 lies inside the signals; in each sample
    // the fifth and sixth values add up to the fourth (i = 5 gives 5, 2, 3).
    for (int i = 1; i <= 8000; ++i)
        study.GetLiveSignals()->PushSamples(0, 0, 0, i, i / 2, i - i / 2, 0, 0, 0);
    OcclusionAnalysis monitor(study);
    TFormEsophagicMonitor form(nullptr, monitor, dir.filePath(QStringLiteral("s.ini")).toStdString(), true);
    form.resize(900, 450);
    form.show();
    // With the draw timer stopped, the picture changes only on the explicit Draw() below, so
    // nothing but the key presses moves the cursors.
    form.DrawTimer()->stop();
    // The cases start from cursors at 5000 and 5100, the occlusion's first two positions.
    monitor.ShowOcclusion(new TOcclusion(&study, 5000, 5100, 5600));
    form.Draw();

    struct Case
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool used;
        uint32_t first, second; // afterwards
    };
    // The cases run in order on one window, each from the previous case's cursors: Ctrl+Left takes
    // the first cursor from 5000 to 4999, Alt+Right the second from 5100 to 5101, and Ctrl+Right
    // the first back to 5000; a plain Left and Ctrl+Up are not used and move nothing.
    const Case cases[] = {
        {Qt::Key_Left, Qt::ControlModifier, true, 4999, 5100},  // the left cursor
        {Qt::Key_Right, Qt::AltModifier, true, 4999, 5101},     // the right cursor
        {Qt::Key_Right, Qt::ControlModifier, true, 5000, 5101},
        {Qt::Key_Left, Qt::NoModifier, false, 5000, 5101},
        {Qt::Key_Up, Qt::ControlModifier, false, 5000, 5101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Press(form, c.key, c.modifiers), c.used);
        EXPECT_EQ(monitor.Shown().first.position, c.first);
        EXPECT_EQ(monitor.Shown().second.position, c.second);
    }
}

TEST(ReviewManoeuvreWindows, LongPauseStartsAtTheFirstAndMovesByKeys)
{
    QtTestApplication();
    QTemporaryDir dir;
    StudyData study;
    LungStudyFeed feed(study, LungWithHolds({2, 5}, {7}));
    feed.Run(60);
    LongPauseAnalysis pauses(study, true);
    TFormLongPauseMeassurement form(nullptr, pauses, dir.filePath(QStringLiteral("s.ini")).toStdString(), true);
    form.resize(943, 552);
    form.show();
    // Both timers are stopped so that only the UpdateParameters call below picks the breath the
    // window shows.
    form.DrawTimer()->stop();
    form.ParamTimer()->stop();
    pauses.SetAutoChecked(LongPauseAnalysis::kInspiratory, false);
    form.UpdateParameters();
    const TBreath* first = LongPauseAnalysis::FirstInspiratoryLongPause(study.GetLastBreath());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(pauses.Breath(LongPauseAnalysis::kInspiratory), first);

    // Ctrl moves the left half's cursor, held a second before its breath; Alt the right one's.
    EXPECT_TRUE(Press(form, Qt::Key_Left, Qt::ControlModifier));
    // 256 samples back from the breath start; the Ctrl+Right that follows moves the cursor one
    // sample later, to start − 255.
    EXPECT_EQ(pauses.SecondCursor().position, first->GetStart() - 256);
    EXPECT_TRUE(Press(form, Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(pauses.SecondCursor().position, first->GetStart() - 255);
    EXPECT_TRUE(Press(form, Qt::Key_Right, Qt::AltModifier));
    // Alt+Right is still accepted, yet the first cursor stays at 0.
    EXPECT_EQ(pauses.FirstCursor().position, 0u); // no cursor in the right half
    EXPECT_FALSE(Press(form, Qt::Key_Right, Qt::NoModifier));
}

} // namespace
