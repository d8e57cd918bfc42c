#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP (Ctrl+C, a closed terminal, the session's end) into an ordinary
// quit on the GUI thread, so that the program's shutdown still stops the workers and closes an
// open study file with its sample count. A second signal during that shutdown ends the process.
class TerminationSignals : public QObject
{
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // What a signal does: by default it quits the event loop; the program closes its main window,
    // which also ends the dialogs that may be open.
    void SetQuit(std::function<void()> quit_) { quit = std::move(quit_); }

private:
    static void Handler(int signal);
    static void RestoreDefaults();
    void Arrived();

    QSocketNotifier* notifier = nullptr;
    std::function<void()> quit;
};
