#pragma once
#include <string>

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
