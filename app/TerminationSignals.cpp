/*
 * Signals reach the GUI thread through a self-pipe: the handler only writes one byte to a
 * non-blocking pipe, and a notifier on its read end calls Arrived in the event loop, which drains
 * the pipe, restores the default dispositions and calls the quit action.
 */
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Written by the handler, read on the GUI thread: the only thing a handler may safely do here.
int wakeFds[2] = {-1, -1};

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // The pipe is shared by every instance and made once; if it cannot be made, no handler is
    // installed and the signals keep their defaults.
    if (wakeFds[0] < 0 && ::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { Arrived(); });
    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals() { RestoreDefaults(); }

void TerminationSignals::Handler(int)
{
    // The write may change errno under the code the signal interrupted, so it is put back.
    const int saved = errno;
    const char byte = 1;
    (void)!::write(wakeFds[1], &byte, 1);
    errno = saved;
}

void TerminationSignals::RestoreDefaults()
{
    for (int s : kSignals)
        std::signal(s, SIG_DFL);
}

void TerminationSignals::Arrived()
{
    char bytes[16];
    while (::read(wakeFds[0], bytes, sizeof bytes) > 0) {
    }
    RestoreDefaults();
    if (quit)
        quit();
    else
        QCoreApplication::quit();
}
