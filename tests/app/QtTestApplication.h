#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "gui/ProgramFonts.h"

// Where the update check goes in tests unless a test serves it: a loopback port nobody listens
// on, so that no test reaches the internet.
inline constexpr const char* kNoUpdateSite = "https://127.0.0.1:1";

// One QApplication for the whole test program, with a private home and config folder so that no
// test reads or writes the user's settings.
inline QApplication* QtTestApplication()
{
    static QTemporaryDir home;
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const QByteArray path = home.path().toLocal8Bit();
        setenv("HOME", path.constData(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/config").constData(), 1);
        QDir().mkpath(home.path() + "/config");
        setenv("VANTORIA_UPDATE_URL", kNoUpdateSite, 1);
        new QApplication(argc, argv);
        // The fonts the programs lay their windows out with.
        LoadProgramFonts();
    }
    return qApp;
}

// Lets the GUI thread run until the condition holds; the limit only keeps a broken run from hanging.
template <class Condition>
bool ProcessEventsUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A named child of a window; a missing one fails the test.
template <typename T>
T* Child(QWidget* window, const char* name)
{
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}
