#pragma once
#include <QString>
#include <QStringList>

// The windows are laid out in pixels for "Tahoma" and "Arial". Tahoma-metric faces come with the
// Wine fonts package and are loaded from where it installs them; "Arial" is taken by Liberation
// Sans, which has Arial's metrics. Call once, after the application object exists.
// Returns a line for every face that could not be had; the programs then run with a fallback font,
// whose wider texts may not fit their places.
QStringList LoadProgramFonts();

// The installed Tahoma-metric font files, regular and bold.
QStringList TahomaFontFiles();
