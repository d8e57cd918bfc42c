#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "analysis/qt/TFormCampbell.h"
#include "analysis/qt/TFormParameters.h"
#include "analysis/qt/TFormPtp.h"
#include "app/AnalysisWindows.h"
#include "app/SDIAppForm.h"
#include "app/Screenshots.h"
#include "gui/ProgramLogo.h"
#include "tests/app/QtTestApplication.h"

namespace {

// The logo's pixels, all of them, at the point of the image.
bool ShowsLogoAt(const QImage& image, QPoint at)
{
    const QImage& logo = ProgramLogo();
    const QImage part = image.copy(QRect(at, logo.size())).convertToFormat(QImage::Format_RGB32);
    return part == logo;
}

class ProgramLogoTest : public ::testing::Test
{
protected:
    ProgramLogoTest()
    {
        QtTestApplication();
        w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")});
        w->DrawTimer()->stop();
        w->show();
    }
    ~ProgramLogoTest() override { w->Shutdown(); }

    // Opens the window through its tool button and waits until it is drawn.
    QWidget* Open(const char* button, QWidget* window)
    {
        w->ToolButton(button)->trigger();
        w->DrawTimerTimer();
        QCoreApplication::processEvents();
        return window;
    }
    // The window's own screenshot, saved through its camera button.
    QImage SavedScreenshot(QWidget* window)
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("shot"));
        w->Screenshots().askFileName = [&](const QString&) { return file; };
        QToolButton* camera = Child<QToolButton>(window, "BitBtn1");
        camera->click();
        return QImage(file + QStringLiteral(".bmp"));
    }

    std::unique_ptr<TSDIAppForm> w;
};

TEST_F(ProgramLogoTest, TheCampbellAndPtpPicturesCarryTheLogoAlsoInTheirScreenshots)
{
    ASSERT_FALSE(ProgramLogo().isNull());
    EXPECT_EQ(ProgramLogo().size(), QSize(109, 40));
    struct Case
    {
        const char* button;
        QWidget* window;
        QPoint at;
    } cases[] = {
        {"ToolButton17", w->AnalysisWindows().Campbell(), QPoint(5, 5)},
        {"ToolButton9", w->AnalysisWindows().Ptp(), QPoint(55, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QWidget* window = Open(c.button, c.window);
        EXPECT_TRUE(ShowsLogoAt(window->grab().toImage(), c.at));
        const QImage shot = SavedScreenshot(window);
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(ShowsLogoAt(shot, c.at));
        window->hide();
    }
}

TEST_F(ProgramLogoTest, TheParametersWindowShowsTheLogoWhereItsImageIs)
{
    QWidget* window = Open("ToolButton3", w->AnalysisWindows().Parameters());
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QLabel* place = Child<QLabel>(window, "Image1");
    EXPECT_TRUE(ShowsLogoAt(image, place->geometry().topLeft()));
    // The whole place is the logo on its black: no light grey box.
    EXPECT_EQ(place->size(), ProgramLogo().size());
}

} // namespace
