/*
 * Checks that the review window, built with a study path on its command line, starts with the
 * review layout. The checks cover its title, draw interval and which tool buttons show. They also
 * cover the hidden parameter grid, the visible scroll bar, eight visible strips and the window's
 * own settings file.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/SDIAppForm.h"
#include "app/TLinePlot.h"
#include "tests/app/QtTestApplication.h"

namespace {

TEST(ReviewWindow, StartsWithTheReviewLayout)
{
    QtTestApplication();
    // The settings file is removed first so the form starts from its defaults, not from an earlier
    // run.
    std::remove(MainSettings::SettingsFileName(true).c_str());
    TSDIAppForm w(QStringList{QStringLiteral("vantorecap"), QStringLiteral("/data/study.vant")});
    // The draw timer is stopped so no drawing runs while the checks read the form.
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
    EXPECT_EQ(w.GetVisibleStripCount(), 8);
    // Its own settings file in the same folder.
    EXPECT_EQ(w.Settings().FileName(), MainSettings::SettingsFolder() + "Vantorecap_1.38b.ini");
    EXPECT_FALSE(w.Settings().ReadBool("View", "Signal0", true));
}

}  // namespace
