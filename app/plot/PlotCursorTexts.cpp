#include "app/plot/PlotCursorTexts.h"

#include <cmath>
#include <cstdio>

#include "platform/FormatValue.h"

CursorUnit CursorUnitOf(StripIndex kind, int co2Unit)
{
    switch (kind) {
    case kVolume:
        return {"mL", 0};
    case kFlow:
        return {"L/min", 1};
    case kCO2:
        return {co2Unit == 0 ? "mmHg" : co2Unit == 1 ? "kPa" : "", 1};
    default:
        return {"cmH2O", 1};
    }
}

std::string FormatSeconds(double seconds)
{
    if (seconds < 0)
        seconds = 0;
    const long a = long(std::floor(seconds * 100));
    char text[48];
    std::snprintf(text, sizeof text, "%ld.%02ld", a / 100, a % 100);
    return text;
}

std::string CursorTimeText(double seconds, bool hms)
{
    if (!hms)
        return FormatSeconds(seconds);
    const int n = int(seconds);
    const int cs = int((seconds - n) * 100);
    const int hh = n / 3600, mm = n % 3600 / 60, ss = n % 60;
    char text[64];
    if (hh >= 1)
        std::snprintf(text, sizeof text, "%d:%02d:%02d.%02d", hh, mm, ss, cs);
    else if (mm >= 1)
        std::snprintf(text, sizeof text, "%d:%02d.%02d", mm, ss, cs);
    else
        std::snprintf(text, sizeof text, "%d.%02d", ss, cs);
    return text;
}

std::string DeltaRatioText(double deltaPes, double deltaPaw)
{
    if (deltaPaw == 0.0 || deltaPes == 0.0)
        return "   ";
    return FormatValue(deltaPes / deltaPaw, 2);
}
