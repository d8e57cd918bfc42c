#pragma once
#include <QApplication>
#include <cstdlib>

// The one application object of the benchmark program, on the offscreen platform. Windows that
// write settings at start-up write them into a folder of their own, away from the user's.
inline QApplication& BenchApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static char folder[] = "/tmp/vantbench-XXXXXX";
    static const bool made = [] {
        if (mkdtemp(folder))
            setenv("XDG_CONFIG_HOME", folder, 1);
        return true;
    }();
    (void)made;
    // Never destroyed: Qt's own globals made after it (input devices of shown windows) are gone by
    // the time a static application object would be destroyed at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}
