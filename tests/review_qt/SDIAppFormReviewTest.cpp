// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <chrono>
#include <filesystem>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/SDIAppForm.h"
#include "app/plot/qt/PlotPainting.h"
#include "model/MeasurementParametersTable.h"
#include "model/StudyEvent.h"
#include "model/StudyEventMeasurement.h"
#include "gui/ColorRef.h"
#include "app/TLinePlot.h"
#include "gui/TStripImage.h"
#include "review/qt/ReviewBehaviour.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "tests/app/QtTestApplication.h"
#include "tests/app/StripMouse.h"

namespace {

// A study file of a synthetic lung breathing for the given seconds.
bool RecordLungStudy(const std::string& path, double seconds)
{
    StudyRecorder recorder(path);
    if (!recorder.Started())
        return false;
    recorder.Announce(4);
    SyntheticLungParams params;
    params.deviceType = 4;
    SyntheticLung lung(params);
    for (const LungSample& s : lung.Generate(seconds))
        recorder.Frame(s);
    recorder.Stop();
    return true;
}

TEST(ReviewWindow, StartsWithTheReviewLayout)
{
    QtTestApplication();
    std::remove(MainSettings::SettingsFileName(true).c_str());
    TSDIAppForm w(ProgramKind::Review, QStringList{QStringLiteral("vantorecap"), QStringLiteral("/data/study.vant")});
    w.DrawTimer()->stop();
    EXPECT_EQ(w.windowTitle(), "Vantorecap");
    EXPECT_EQ(w.DrawTimer()->interval(), 40);
    for (const char* hidden : {"ToolButton8", "ToolButton10", "ToolButton1", "ToolButton3", "ToolButton24", "ToolButton29"})
        EXPECT_FALSE(w.ToolButton(hidden)->isVisible()) << hidden;
    for (const char* shown : {"ToolButton26", "ToolButton34", "ToolButton27", "ToolButton4"})
        EXPECT_TRUE(w.ToolButton(shown)->isVisible()) << shown;
    EXPECT_TRUE(w.findChild<QWidget*>("ParamsGridPanel")->isHidden());
    EXPECT_FALSE(w.findChild<QScrollBar*>("ReviewSrcollBar")->isHidden());
    EXPECT_NE(w.ReplayEncoder(), nullptr);
    EXPECT_EQ(w.CommandLineArgument(), "/data/study.vant");
    EXPECT_EQ(w.Strips().GetVisibleStripCount(), 8);
    // Its own settings file in the same folder.
    EXPECT_EQ(w.Settings().FileName(), MainSettings::SettingsFolder() + "Vantorecap_1.38b.ini");
    EXPECT_FALSE(w.Settings().ReadBool("View", "Signal0", true));
}

// A cancelled Open File opens nothing: the window keeps its layout and a later Open File still
// opens in place.
TEST(ReviewWindow, CancelledOpenFileOpensNothing)
{
    QtTestApplication();
    TSDIAppForm w(ProgramKind::Review, QStringList{QStringLiteral("vantorecap")});
    w.DrawTimer()->stop();
    w.Review()->askStudyFile = [] { return QString(); };
    w.ToolButton26Click();
    EXPECT_FALSE(w.Review()->IsStudyLoaded());
    EXPECT_FALSE(w.Core().IsStudyOpened());
    EXPECT_EQ(w.Review()->LastLaunchedProcess(), 0);
    EXPECT_EQ(w.windowTitle(), "Vantorecap");
    EXPECT_TRUE(w.findChild<QListWidget*>("ReviewParameters")->isHidden());
    EXPECT_TRUE(w.Review()->StudyPath().isEmpty());

    char folder[] = "/tmp/vant-cancel-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/lung.vant";
    ASSERT_TRUE(RecordLungStudy(path, 5.0));
    w.Review()->askStudyFile = [&] { return QString::fromStdString(path); };
    w.ToolButton26Click();
    EXPECT_TRUE(w.Core().IsStudyOpened());
    EXPECT_EQ(w.Review()->LastLaunchedProcess(), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return w.Review()->IsStudyLoaded(); }));
    EXPECT_EQ(w.windowTitle(), QString::fromStdString("Vantorecap - " + path));
    w.Shutdown();
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

TEST(ReviewWindow, OpensItsCommandLineStudyAndShowsItInWindowMode)
{
    QtTestApplication();
    char name[] = "/tmp/vantrevXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string path = std::string(name) + "/lung.vant";
    ASSERT_TRUE(RecordLungStudy(path, 40.0));

    TSDIAppForm w(ProgramKind::Review, QStringList{QStringLiteral("vantorecap"), QString::fromStdString("\"" + path + "\"")});
    w.DrawTimer()->stop();
    w.resize(1000, 700);
    w.show();
    for (int i = 0; i < 42; ++i)  // the study opens once 40 counted ticks have passed
        w.DrawTimerTimer();
    EXPECT_EQ(w.Review()->StudyPath().toStdString(), path);
    EXPECT_FALSE(w.Review()->IsTextStudy());
    ASSERT_TRUE(ProcessEventsUntil([&] { return w.Review()->IsStudyLoaded(); }));
    EXPECT_EQ(w.windowTitle().toStdString(), "Vantorecap - " + path);
    w.DrawTimerTimer();
    w.DrawTimerTimer();

    TLinePlot& flow = *w.Plot(kFlow);
    EXPECT_EQ(flow.GetDisplayMode(), PlotDisplayMode::Window);
    EXPECT_GT(flow.GetSampleCount(), 40u * 256 - 512);
    EXPECT_EQ(flow.GetSignalScale(), 16.0);
    EXPECT_GT(w.findChild<QScrollBar*>("ReviewSrcollBar")->maximum(), 0);
    EXPECT_NE(w.Study()->GetFirstBreath(), nullptr);

    // The window start follows the scroll bar.
    w.findChild<QScrollBar*>("ReviewSrcollBar")->setValue(3);
    EXPECT_EQ(flow.GetWindowStart(), 3u * 256);

    // The flow curve is drawn from the margin on.
    const QImage& picture = w.StripImage(4)->Image();
    int curve = 0;
    for (int x = flow.GetLeftMargin() + 2; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            curve += picture.pixelColor(x, y) == QColor(0, 255, 0);
    EXPECT_GT(curve, picture.width() / 2);

    // Ctrl+A marks every breath, the second unmarks them.
    EXPECT_FALSE(w.AllBreathsMarked());
    w.MarkAllBreaths();
    EXPECT_TRUE(w.AllBreathsMarked());
    w.UnmarkAllBreaths();
    EXPECT_FALSE(w.Study()->GetFirstBreath()->IsMarked());

    w.Shutdown();
    std::filesystem::remove_all(name);
}

// The texts of events close together do not run into each other at the top of the strips: the
// later one goes a line lower.
TEST(ReviewWindow, TextsOfEventsCloseTogetherGoOnLinesBelowEachOther)
{
    QtTestApplication();
    char folder[] = "/tmp/vant-events-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/events.vant";
    {
        StudyRecorder recorder(path);
        ASSERT_TRUE(recorder.Started());
        recorder.Announce(4);
        SyntheticLungParams params;
        params.deviceType = 4;
        SyntheticLung lung(params);
        for (int i = 0; i < 30 * 256; ++i) {
            if (i == 10 * 256) {
                // Each goes into a pack of its own: 64 samples, 8 pixels apart.
                StudyData& study = recorder.Study();
                const MeasurementParametersTable& table = *study.GetParameterTable();
                study.AddEvent(std::make_unique<StudyEventMeasurement>(i, table.FindById(1), 70.0f));
                study.AddEvent(std::make_unique<StudyEventMeasurement>(i, table.FindById(100), 1234.0f));
            }
            recorder.Frame(lung.Next());
        }
        recorder.Stop();
    }
    TSDIAppForm w(ProgramKind::Review, QStringList{QStringLiteral("vantorecap")});
    w.DrawTimer()->stop();
    w.resize(1000, 700);
    w.show();
    w.Review()->OpenHereOrInNewInstance(QString::fromStdString(path));
    ASSERT_TRUE(ProcessEventsUntil([&] { return w.Review()->IsStudyLoaded(); }));
    // Those two, after the calibration the monitor's slot 3 gave at the start.
    std::vector<const StudyEvent*> events;
    w.Study()->ForEachEvent([&](const StudyEvent& e) {
        if (e.GetPosition() > 9 * 256)
            events.push_back(&e);
    });
    ASSERT_EQ(events.size(), 2u);
    w.findChild<QScrollBar*>("ReviewSrcollBar")->setValue(9);
    w.DrawTimerTimer();

    // The event colour's pixels on each text line of the top strip, the Volume strip.
    const QImage& picture = w.StripImage(3)->Image();
    const int line = QFontMetrics(PlotPainting::ArialFont(16)).height();
    ASSERT_GE(picture.height(), 14 + 2 * line);
    const TLinePlot& volume = *w.Plot(kVolume);
    const int first = volume.WindowSampleToPixel(uint32_t(events[0]->GetPosition()));
    const int second = volume.WindowSampleToPixel(uint32_t(events[1]->GetPosition()));
    ASSERT_GT(second, first);
    ASSERT_LT(second - first, 20) << "the texts would overlap on one line";
    const auto inked = [&](int from, int to, int top) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = top; y < top + line; ++y)
                n += picture.pixelColor(x, y) == FromColorRef(0x969696);
        return n;
    };
    EXPECT_GT(inked(first, second, 14), 0) << "the first text's start on the first line";
    EXPECT_EQ(inked(first, second, 14 + line), 0);
    EXPECT_GT(inked(second, second + 40, 14 + line), 0) << "the second text on the line below";
    w.Shutdown();
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// A loaded study in the review window: clicks on the strips select and mark breaths, the cursor
// keys move a cursor by one sample on every strip whatever control has the focus, and stop at the
// study's first and last sample.
class ReviewStripsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtTestApplication();
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string path = std::string(folder) + "/lung.vant";
        ASSERT_TRUE(RecordLungStudy(path, 60.0));
        w = std::make_unique<TSDIAppForm>(ProgramKind::Review,
                                          QStringList{QStringLiteral("vantorecap"), QString::fromStdString(path)});
        w->DrawTimer()->stop();
        w->resize(1000, 700);
        w->show();
        QCoreApplication::processEvents();
        w->Review()->OpenHereOrInNewInstance(QString::fromStdString(path));
        ASSERT_TRUE(ProcessEventsUntil([&] { return w->Review()->IsStudyLoaded(); }));
        w->DrawTimerTimer();
    }
    void TearDown() override
    {
        if (w)
            w->Shutdown();
        std::filesystem::remove_all(folder);
    }
    QScrollBar* ScrollBar() const { return w->findChild<QScrollBar*>("ReviewSrcollBar"); }
    // A key as the focused control gets it.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : ScrollBar();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &press);
    }
    // Cursor A's sample, the same on every strip.
    int SampleOfA() const
    {
        const int k = w->Plot(kFlow)->CursorA().sampleIndex;
        w->Strips().ForEachPlot([k](TLinePlot& p) { EXPECT_EQ(p.CursorA().sampleIndex, k) << p.Title().toStdString(); });
        return k;
    }
    QColor Pixel(int number, int x, int y) const { return w->StripImage(number)->Image().pixelColor(x, y); }

    char folder[20] = "/tmp/vantrevXXXXXX";
    std::unique_ptr<TSDIAppForm> w;
};

TEST_F(ReviewStripsTest, ClicksSelectAndMarkBreaths)
{
    TLinePlot& flow = *w->Plot(kFlow);
    TBreath* second = w->Study()->GetFirstBreath()->GetNext();
    ASSERT_NE(second, nullptr);
    TBreath* third = second->GetNext();
    ASSERT_NE(third, nullptr);
    ASSERT_NE(third->GetNext(), nullptr);
    ASSERT_GT(second->GetEndOfInspiration(), second->GetStart());
    const auto expirationColumn = [&](const TBreath* b) {
        return flow.WindowSampleToPixel((b->GetEndOfInspiration() + b->GetNext()->GetStart()) / 2);
    };
    const auto inspirationColumn = [&](const TBreath* b) {
        return flow.WindowSampleToPixel((b->GetStart() + b->GetEndOfInspiration()) / 2);
    };
    const int bottom = w->StripImage(4)->Image().height() - 2;

    // A click on the CO2 strip selects the breath under the mouse: tinted on every strip, shown.
    const int x = expirationColumn(second);
    ClickStrip(w->StripImage(10), x);
    EXPECT_TRUE(second->IsSelected());
    EXPECT_EQ(w->Review()->SelectedBreath(), second);
    EXPECT_TRUE(w->Requests().IsFullRedrawRequested());
    w->DrawTimerTimer();
    EXPECT_EQ(Pixel(4, x - 3, bottom), FromColorRef(0x555555));
    EXPECT_EQ(Pixel(4, inspirationColumn(second), bottom), FromColorRef(0x757575));
    EXPECT_EQ(Pixel(6, x - 3, bottom), FromColorRef(0x555555));
    EXPECT_EQ(Pixel(4, expirationColumn(third), bottom), QColor(Qt::black));

    // A Ctrl-click on the Pes strip marks the breath there and selects it instead.
    ClickStrip(w->StripImage(6), expirationColumn(third), Qt::ControlModifier);
    EXPECT_TRUE(third->IsMarked());
    EXPECT_TRUE(third->IsSelected());
    EXPECT_FALSE(second->IsSelected());
    EXPECT_EQ(w->Review()->SelectedBreath(), third);
    w->DrawTimerTimer();
    EXPECT_EQ(Pixel(4, expirationColumn(third) - 3, bottom), FromColorRef(0x755555));
    EXPECT_EQ(Pixel(4, x - 3, bottom), QColor(Qt::black));
    // Ctrl+A marks the others too, a second one unmarks all.
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w->AllBreathsMarked());
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(third->IsMarked());
}

// A cursor is drawn highlighted only while Ctrl is held with the pointer next to it: a Ctrl-click
// that marks a breath elsewhere highlights nothing, and the highlight goes with the Ctrl key or the
// pointer, on every strip.
TEST_F(ReviewStripsTest, ACursorIsHighlightedOnlyWhileCtrlIsHeldNextToIt)
{
    const QColor highlight = FromColorRef(0x8C0032);
    // The strips on which the column x shows the highlight colour.
    const auto highlighted = [&](int x) {
        int strips = 0;
        for (int n = 3; n <= 10; ++n) {
            const QImage& picture = w->StripImage(n)->Image();
            bool found = false;
            for (int y = 0; y < picture.height() && !found; ++y)
                found = picture.pixelColor(x, y) == highlight;
            strips += found;
        }
        return strips;
    };
    const auto key = [&](QEvent::Type type, Qt::KeyboardModifiers modifiers) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : ScrollBar();
        QKeyEvent event(type, Qt::Key_Control, modifiers);
        QCoreApplication::sendEvent(target, &event);
    };
    TStripImage* flow = w->StripImage(4);
    const auto move = [&](int x, Qt::KeyboardModifiers modifiers) {
        const QPointF at(x, flow->height() / 2);
        QMouseEvent event(QEvent::MouseMove, at, flow->mapToGlobal(at), Qt::NoButton, Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(flow, &event);
    };

    ClickStrip(flow, 300);
    ClickStrip(flow, 420);
    ASSERT_EQ(w->Plot(kFlow)->CursorB().x, 420);
    ClickStrip(flow, 640, Qt::ControlModifier);
    key(QEvent::KeyRelease, Qt::NoModifier);
    w->DrawTimerTimer();
    EXPECT_EQ(highlighted(300), 0);
    EXPECT_EQ(highlighted(420), 0);

    key(QEvent::KeyPress, Qt::ControlModifier);
    move(422, Qt::ControlModifier);
    w->DrawTimerTimer();
    EXPECT_EQ(highlighted(420), 8) << "Ctrl held next to cursor B";
    EXPECT_EQ(highlighted(300), 0);

    key(QEvent::KeyRelease, Qt::NoModifier);
    w->DrawTimerTimer();
    EXPECT_EQ(highlighted(420), 0) << "Ctrl released, the pointer where it was";

    key(QEvent::KeyPress, Qt::ControlModifier);
    w->DrawTimerTimer();
    EXPECT_EQ(highlighted(420), 8) << "Ctrl pressed again without a move";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(flow, &leave);
    w->DrawTimerTimer();
    EXPECT_EQ(highlighted(420), 0) << "the pointer off the strips";
    key(QEvent::KeyRelease, Qt::NoModifier);
}

TEST_F(ReviewStripsTest, CursorKeysStepOneSampleAndStopAtTheEnds)
{
    TLinePlot& flow = *w->Plot(kFlow);
    const int m = flow.GetLeftMargin();
    const int spp = flow.GetSamplesPerPixel();
    ClickStrip(w->StripImage(4), m + 1);
    EXPECT_EQ(SampleOfA(), spp);
    auto* breathList = w->findChild<QListWidget*>();
    ASSERT_NE(breathList, nullptr);
    breathList->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), breathList);
    Key(Qt::Key_Right, Qt::ControlModifier);  // the window takes it first; the focus goes to the scroll bar
    EXPECT_EQ(SampleOfA(), spp + 1);
    EXPECT_EQ(QApplication::focusWidget(), ScrollBar());
    for (int i = 0; i < spp + 3; ++i)
        Key(Qt::Key_Left, Qt::ControlModifier);  // now the scroll bar has the focus
    EXPECT_EQ(SampleOfA(), 0);
    EXPECT_EQ(ScrollBar()->value(), 0);
    EXPECT_EQ(Pixel(4, m + 1, 3), QColor(Qt::white));  // the strips were redrawn with it
    Key(Qt::Key_Right, Qt::ShiftModifier);  // not a cursor key
    EXPECT_EQ(SampleOfA(), 0);

    // At the end of the study: with the whole study in the window, a click right of its last
    // sample takes that sample, and the keys go no further.
    w->ToolButton16Click();
    w->ToolButton6Click();
    w->ToolButton6Click();  // 32 samples per pixel
    w->DrawTimerTimer();
    ASSERT_GT(flow.GetVisibleSampleCount(), flow.GetSampleCount());
    const int last = int(flow.GetSampleCount()) - 1;
    ClickStrip(w->StripImage(4), w->StripImage(4)->Image().width() - 1);
    EXPECT_EQ(SampleOfA(), last);
    Key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(SampleOfA(), last);
    Key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(SampleOfA(), last - 1);
    EXPECT_EQ(ScrollBar()->value(), ScrollBar()->maximum());
}

}  // namespace
