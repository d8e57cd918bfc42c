// The strip grid as the user meets it: the strip menu from a right click, the strips' heights after
// hiding and showing, the screenshot's rows and the firmware notice of panel 6.
// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tools/sim/SyntheticLung.h"
#include "tools/sim/TestFrameBuilder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "acquisition/MonitorParser.h"
#include "app/Screenshots.h"
#include "app/SDIAppForm.h"
#include "app/StatusPanels.h"
#include "gui/TStripImage.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "tests/app/QtTestApplication.h"

namespace {

// A right click at a point of a widget as the platform delivers it to the widget's window: the
// context menu request comes from there, not from the widget's own mouse handler.
void RightClick(QWidget* widget, QPoint at)
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::RightButton, Qt::NoModifier, widget->mapTo(widget->window(), at));
}

class MainWindowStrips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtTestApplication();
        std::remove(MainSettings::SettingsFileName(false).c_str());
        w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")});
        w->DrawTimer()->stop(); // the tests tick by hand
        w->resize(1222, 900);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }

    QMenu* Menu() const { return w->Strips().SignalsMenu(); }

    std::vector<int> ShownRows() const
    {
        std::vector<int> shown;
        for (int n = 3; n <= 10; ++n)
            if (w->StripImage(n)->isVisible())
                shown.push_back(n);
        return shown;
    }

    // A right click on the picture of the first shown strip, then a click on the menu's item.
    void Choose(const QString& caption)
    {
        TStripImage* image = w->StripImage(ShownRows().front());
        RightClick(image, QPoint(image->width() / 2, image->height() / 2));
        ASSERT_TRUE(Menu()->isVisible()) << caption.toStdString();
        QToolButton* item = nullptr;
        for (QToolButton* b : Menu()->findChildren<QToolButton*>())
            if (b->text() == caption)
                item = b;
        ASSERT_NE(item, nullptr) << caption.toStdString();
        QTest::mouseClick(item, Qt::LeftButton);
        ASSERT_FALSE(Menu()->isVisible());
        // The draw timer's tick: a hidden strip hides its picture when it is drawn.
        w->DrawTimerTimer();
        QCoreApplication::processEvents();
    }

    // Synthetic-lung samples in every strip, drawn.
    void Draw(double seconds)
    {
        const SyntheticLungParams params;
        SyntheticLung lung(params);
        StudySignals* live = w->Study()->GetLiveSignals();
        for (const LungSample& s : lung.Generate(seconds))
            live->PushSamples(s.flow, s.volume, s.volume, s.paw, s.pes, s.paw - s.pes, s.pga, s.pga - s.pes, s.co2);
        w->AdvancePlots();
        w->DrawTimerTimer();
        w->DrawTimerTimer();
    }

    std::unique_ptr<TSDIAppForm> w;
};

struct HeightCase
{
    const char* name;
    std::vector<const char*> choices;
    std::vector<int> shown;
};

// After any sequence of hide, show and "All", the shown strips share the grid's height alike.
TEST_F(MainWindowStrips, ShownStripsShareTheHeightAfterHidingAndShowing)
{
    const std::vector<int> all{3, 4, 5, 6, 7, 8, 9, 10};
    const HeightCase cases[] = {
        {"Volume hidden and shown", {"Volume", "Volume"}, all},
        {"Pes hidden and shown", {"Esphageal Pressure", "Esphageal Pressure"}, all},
        {"CO2 hidden and shown", {"CO2", "CO2"}, all},
        {"three hidden, then All", {"Esphageal Pressure", "Gastric Pressure", "CO2", "All"}, all},
        {"two hidden, one back", {"Flow", "Airway Pressure", "Flow"}, {3, 4, 6, 7, 8, 9, 10}},
        {"Paw back by All, then Volume hidden", {"All", "Volume"}, {4, 5, 6, 7, 8, 9, 10}},
        {"Volume back, five hidden", {"Volume", "Flow", "Airway Pressure", "Transpulmonary Pressure", "Gastric Pressure",
                                      "Transdiaphragmatic Pressure"}, {3, 6, 10}},
    };
    for (const HeightCase& c : cases) {
        for (const char* choice : c.choices)
            Choose(QString::fromUtf8(choice));
        ASSERT_EQ(ShownRows(), c.shown) << c.name;
        std::vector<int> heights;
        for (int n : c.shown)
            heights.push_back(w->StripImage(n)->height());
        const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
        EXPECT_LE(*high - *low, 1) << c.name << ": " << *low << " to " << *high << " px";
        EXPECT_GT(*low, 60) << c.name;
    }
}

// A right click anywhere on a strip's picture (axis, curve, right end) opens the strip menu.
TEST_F(MainWindowStrips, ARightClickOnAnyStripOpensTheStripMenu)
{
    Draw(4.0);
    for (int n = 3; n <= 10; ++n) {
        TStripImage* image = w->StripImage(n);
        for (const QPoint at : {QPoint(5, 5), QPoint(image->width() / 2, image->height() / 2),
                                QPoint(image->width() - 3, image->height() - 3)}) {
            RightClick(image, at);
            EXPECT_TRUE(Menu()->isVisible()) << "strip " << n << " at " << at.x() << "," << at.y();
            Menu()->close();
        }
    }
}

// The main window's screenshot holds exactly the rows between the tool bar and the status bar.
TEST_F(MainWindowStrips, ScreenshotHoldsTheRowsBetweenTheToolBarAndTheStatusBar)
{
    Draw(6.0);
    QTemporaryDir dir;
    w->Screenshots().askFileName = [&](const QString&) { return dir.filePath(QStringLiteral("shot")); };
    const QImage window = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto* toolBar = w->findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    auto* statusBar = w->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    ASSERT_NE(toolBar, nullptr);
    ASSERT_NE(statusBar, nullptr);
    QTest::mouseClick(toolBar->widgetForAction(w->ToolButton("ToolButton25")), Qt::LeftButton);

    const QImage saved = QImage(dir.filePath(QStringLiteral("shot.bmp")), "BMP").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(saved.isNull());
    const int top = toolBar->geometry().bottom() + 1;
    const int bottom = statusBar->geometry().top();
    ASSERT_EQ(saved.width(), w->width());
    ASSERT_EQ(saved.height(), bottom - top) << "rows " << top << " to " << bottom - 1;
    for (int y = 0; y < saved.height(); ++y)
        ASSERT_EQ(saved.copy(0, y, saved.width(), 1), window.copy(0, top + y, window.width(), 1)) << "row " << top + y;
}

// Panel 6 shows the firmware notice of a type 5 monitor again at its next frame once another text
// (the program's own update notice) has taken its place.
TEST_F(MainWindowStrips, FirmwareNoticeComesBackAfterAnotherText)
{
    const std::string notice = MonitorParser::kFirmwareNotice;
    TestFrameBuilder first(5);
    first.AnnouncementFrame();
    first.Frame(MonitorFrame{26, 0, 10, 20, 3, 4, 5, 0});
    for (uint8_t byte : first.Bytes())
        w->ParseMonitorByte(byte, 0.0);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->StatusText(kNoticePanel).toStdString(), notice);

    w->SetStatusText(kNoticePanel, QStringLiteral("New version of Vantoria available!"));
    TestFrameBuilder next(5);
    next.Frame(MonitorFrame{26, 1, 10, 20, 3, 4, 5, 0});
    for (uint8_t byte : next.Bytes())
        w->ParseMonitorByte(byte, 0.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->StatusText(kNoticePanel).toStdString(), notice);
}

} // namespace
