// Calls that a worker queued just before shutdown reach the GUI thread after the workers are
// joined (closing the window leaves the event loop running until its quit event): they must not
// start a recording or put up a question then.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <thread>

#include "app/SDIAppForm.h"
#include "app/CoreViews.h"
#include "tests/app/QtTestApplication.h"

namespace {

TEST(WindowShutdown, CallsQueuedByAWorkerBeforeShutdownAreDropped)
{
    QtTestApplication();
    auto w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")});
    w->Core().Control().SetAutoStart(1);

    bool answered = false;
    std::thread worker([&] {
        w->Views().SetStartEnabled(true);
        w->Views().AutoStartIfConfigured();
        w->Views().AskDifferentDevice([&](bool) { answered = true; });
    });
    worker.join();
    w->Shutdown();

    // Any box that does come up is closed at once, so a fault shows as a failure, not a hang.
    bool boxShown = false;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxShown = true;
            box->close();
        }
    });
    closer.start();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    closer.stop();

    EXPECT_FALSE(boxShown);
    EXPECT_FALSE(answered);
    EXPECT_FALSE(w->IsRecording());
    EXPECT_FALSE(w->ToolButton("ToolButton8")->isEnabled());
}

}  // namespace
