#pragma once
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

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
        new QApplication(argc, argv);
    }
    return qApp;
}
