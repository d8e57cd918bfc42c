#include <QApplication>
#include <clocale>
#include <cstdio>

#include "app/BuildSwitch.h"
#include "app/SDIAppForm.h"
#include "app/TerminationSignals.h"
#include "gui/ProgramFonts.h"
#include "platform/D2xxFtdi.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Model code formats numbers itself; keep the C library out of the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    for (const QString& face : LoadProgramFonts())
        std::fprintf(stderr, "%s: font not found: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(face));
    // Ctrl+C, a closed terminal or the session's end close the window like the user does.
    TerminationSignals terminationSignals;
    QApplication::setApplicationName(QStringLiteral("Vantrel Data Viewer"));
    constexpr ProgramKind program = kReviewProgram ? ProgramKind::Review : ProgramKind::Acquisition;
    TSDIAppForm window(program, QCoreApplication::arguments(),
                       kReviewProgram ? nullptr : std::make_unique<D2xxFtdi>());
    // Closing the window ends whatever dialog is open and shuts the program down.
    terminationSignals.SetQuit([&window] { window.close(); });
    window.show();
    const int result = application.exec();
    // Workers end before the window and its children go.
    window.Shutdown();
    return result;
}
