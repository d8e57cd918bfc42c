#pragma once
#include <QImage>
#include <QPoint>

class QPainter;

// The program's logo, the name "Vantoria" on black (109 x 40 pixels), from the program's resources.
const QImage& ProgramLogo();

// The logo with its top left corner at the point, as the analysis pictures carry it.
void DrawProgramLogo(QPainter& g, QPoint topLeft);
