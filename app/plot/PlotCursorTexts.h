#pragma once
#include <string>
#include <vector>

#include "app/plot/StripIndex.h"

// The unit text and the decimals of a strip's cursor values, by the strip's kind.
struct CursorUnit
{
    const char* text;
    int decimals;
};
CursorUnit CursorUnitOf(StripIndex kind, int co2Unit);

// Seconds truncated to hundredths, "12.34"; a negative time reads 0.
std::string FormatSeconds(double seconds);
// A cursor's time: "h:mm:ss.cc", "m:ss.cc" or "s.cc" with the h:m:s format, else FormatSeconds.
std::string CursorTimeText(double seconds, bool hms);
// The ΔPes/ΔPaw ratio with 2 decimals; three blanks while either difference is 0.
std::string DeltaRatioText(double deltaPes, double deltaPaw);

// The letters of a text: pixels left..right, top..bottom, all included.
struct TextArea
{
    int left, top, right, bottom;
    bool Inside(const TextArea& o) const { return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom; }
    bool Overlaps(const TextArea& o) const { return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom; }
};
struct TextShift
{
    int dx = 0, dy = 0;
};
// Where the texts of a cursor standing at column x go, taken in their order: each whole inside
// `within` and clear of `keepClear` and of the texts placed before it, at the nearest such place
// to where it is asked for or to its mirror image on the other side of the cursor line: its own
// place first, then the mirrored one, then one just beside the texts already there, on its own
// line, else a line lower or higher (a line away counts as far as 40 columns aside). Where no such
// place is, it moves along its own line into `within`, as little as it takes.
std::vector<TextShift> FitCursorTexts(int x, const TextArea& within, std::vector<TextArea> keepClear,
                                      const std::vector<TextArea>& texts, int lineHeight, int gap);
