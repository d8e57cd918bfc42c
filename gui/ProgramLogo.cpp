#include "gui/ProgramLogo.h"

#include <QPainter>
#include <QString>

// The resource is compiled into a static library: naming its initialiser keeps it linked.
static void InitLogoResource() { Q_INIT_RESOURCE(logo); }

const QImage& ProgramLogo()
{
    static const QImage logo = [] {
        InitLogoResource();
        return QImage(QStringLiteral(":/vantoria-logo.png")).convertToFormat(QImage::Format_RGB32);
    }();
    return logo;
}

void DrawProgramLogo(QPainter& g, QPoint topLeft) { g.drawImage(topLeft, ProgramLogo()); }
