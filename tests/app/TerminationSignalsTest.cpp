#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <csignal>

#include "app/TerminationSignals.h"
#include "tests/app/QtTestApplication.h"

namespace {

bool HasDefaultDisposition(int signal)
{
    struct sigaction current = {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

// A terminating signal ends the event loop like a closed main window, so the shutdown after it
// still runs; the next one would end the process at once.
TEST(TerminationSignals, SignalQuitsTheEventLoopOnce)
{
    QtTestApplication();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TerminationSignals guard;
        EXPECT_FALSE(HasDefaultDisposition(signal));
        bool gaveUp = false;
        QTimer::singleShot(0, [signal] { ::raise(signal); });
        // Only keeps a broken run from hanging; it goes with this pass, whose flag it sets, and
        // cannot fire into a later test.
        QTimer guardTimer;
        guardTimer.setSingleShot(true);
        QObject::connect(&guardTimer, &QTimer::timeout, [&] {
            gaveUp = true;
            QCoreApplication::quit();
        });
        guardTimer.start(30000);
        QApplication::exec();
        EXPECT_FALSE(gaveUp) << signal;
        EXPECT_TRUE(HasDefaultDisposition(signal)) << signal;
    }
}

}  // namespace
