/*
 * Loads the Tahoma-metric font files into the application's font database and points the families
 * "Tahoma" and "Arial" at the faces that are really there. It returns one line for each face that
 * could not be had.
 */
#include "gui/ProgramFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

const QString kTahoma = QStringLiteral("Tahoma");
const QString kArial = QStringLiteral("Arial");
const QString kArialMetric = QStringLiteral("Liberation Sans");

} // namespace

QStringList TahomaFontFiles()
{
    // Debian's fonts-wine.
    return {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"), QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};
}

QStringList LoadProgramFonts()
{
    QStringList missing;
    for (const QString& file : TahomaFontFiles()) {
        const int id = QFontDatabase::addApplicationFont(file);
        // A file that fails to load adds its line and is skipped, so no substitution is set up for
        // it.
        if (id < 0) {
            missing << QStringLiteral("%1 (the Tahoma-metric font; install fonts-wine)").arg(file);
            continue;
        }
        // A face that names itself otherwise still answers to "Tahoma".
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (family.compare(kTahoma, Qt::CaseInsensitive) != 0)
                QFont::insertSubstitution(kTahoma, family);
    }
    // The Arial substitution is put in place even without Liberation Sans; the check after it only
    // reports the missing face.
    QFont::insertSubstitution(kArial, kArialMetric);
    if (!QFontDatabase::families().contains(kArialMetric, Qt::CaseInsensitive))
        missing << QStringLiteral("%1 (for Arial; install fonts-liberation2)").arg(kArialMetric);
    return missing;
}
