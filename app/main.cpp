#include <QApplication>
#include <QMainWindow>
#include <clocale>

#include "app/BuildSwitch.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // Model code formats numbers itself; keep the C library out of the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QMainWindow window;
    window.setWindowTitle(kReviewProgram ? QStringLiteral("Vantorecap") : QStringLiteral("Vantoria"));
    window.show();
    return application.exec();
}
