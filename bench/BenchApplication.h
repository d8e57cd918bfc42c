#pragma once
#include <QApplication>
#include <cstdlib>

// The one QApplication of the benchmark program, offscreen, with its settings in a folder of its
// own. It is never destroyed: Qt's own globals are gone by the time static objects are, and
// tearing it down then crashes the program after the results are out.
inline QApplication& BenchApplication()
{
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The main window writes its settings file at start-up: keep it away from the user's.
        static char folder[] = "/tmp/vantbench-XXXXXX";
        if (mkdtemp(folder))
            setenv("XDG_CONFIG_HOME", folder, 1);
        new QApplication(argc, argv);
    }
    return *qApp;
}
