#pragma once
#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP (Ctrl+C, a closed terminal, the session's end) into an ordinary
// quit of the event loop, so that the program's shutdown still stops the workers and closes an
// open study file with its sample count. A second signal during that shutdown ends the process.
class TerminationSignals : public QObject
{
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    static void Handler(int signal);
    static void RestoreDefaults();
    void Arrived();

    QSocketNotifier* notifier = nullptr;
};
