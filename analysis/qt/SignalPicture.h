#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "analysis/CurveTrace.h"

class QPainter;
class QToolButton;

// Painting shared by the windows that draw signal stretches around a manoeuvre (occlusion and
// long pauses): polylines, texts placed by their top-left corner like the original canvas, texts
// written upwards, and the grey or normal arrow glyphs of their list buttons.

void DrawPolyline(QPainter& g, const std::vector<PixelPoint>& points, uint32_t colour, int penWidth);
// The text's top-left corner at (x, y), in the painter's font.
void DrawTextAt(QPainter& g, int x, int y, const QString& text, uint32_t colour);
// The text's top-right corner at (x, y).
void DrawTextEndingAt(QPainter& g, int x, int y, const QString& text, uint32_t colour);
// Reading upwards, its top facing left, from (x, y).
void DrawTextUpwards(QPainter& g, int x, int y, const QString& text, uint32_t colour);

enum class Arrow
{
    Left,
    Right
};
// The button shows the arrow normal or greyed; its "glyph" property names the glyph
// ("LEFT_ARROW_NORMAL", "LEFT_ARROW_GREY", "RIGHT_ARROW_NORMAL", "RIGHT_ARROW_GREY").
void SetArrowGlyph(QToolButton* button, Arrow arrow, bool normal);
