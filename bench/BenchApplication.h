#pragma once
#include <QApplication>
#include <QImage>
#include <QStringList>
#include <cstdlib>

#include "app/SDIAppForm.h"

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

// The review program's main window at 1920 x 1080, shown (once, kept for the rest of the run) and
// painted: this thread then holds what painting leaves in the processor, as the program's GUI thread
// does by the time the user starts anything.
inline void PaintReviewWindow()
{
    // Never destroyed, like the application: at exit Qt's globals are gone before static objects.
    static TSDIAppForm* window = nullptr;
    if (!window) {
        BenchApplication();
        window = new TSDIAppForm(ProgramKind::Review, QStringList{QStringLiteral("vantorecap")});
        window->resize(1920, 1080);
        window->show();
        QCoreApplication::processEvents();
    }
    window->RedrawAll();
    window->DrawTimerTimer();
    // And as it stands right after painting, however its last event ended: every event handler
    // starts with the state clear, every picture with a fill like this one.
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(Qt::black);
}
