/*
 * Supplies the units, time texts and ratio texts shown at a cursor, and places those texts beside
 * it so that each stays inside its area and clear of the texts placed before it.
 */
#include "app/plot/PlotCursorTexts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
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
    // Negatives become zero, then the value is truncated to hundredths: 1.239 gives 123 and
    // "1.23".
    const long a = long(std::floor(seconds * 100));
    char text[48];
    std::snprintf(text, sizeof text, "%ld.%02ld", a / 100, a % 100);
    return text;
}

std::string CursorTimeText(double seconds, bool hms)
{
    if (!hms)
        return FormatSeconds(seconds);
    // Whole seconds and hundredths are truncated, and hours and minutes appear only when nonzero:
    // 3725.5 gives "1:02:05.50".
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
    // Blanks replace the ratio when either delta is zero, so no division by zero is made.
    if (deltaPaw == 0.0 || deltaPes == 0.0)
        return "   ";
    return FormatValue(deltaPes / deltaPaw, 2);
}

std::vector<TextShift> FitCursorTexts(int x, const TextArea& within, std::vector<TextArea> keepClear,
                                      const std::vector<TextArea>& texts, int lineHeight, int gap)
{
    std::vector<TextShift> shifts;
    shifts.reserve(texts.size());
    const auto moved = [](const TextArea& t, int dx, int dy) {
        return TextArea{t.left + dx, t.top + dy, t.right + dx, t.bottom + dy};
    };
    const auto free = [&](const TextArea& c) {
        return c.Inside(within) &&
               std::none_of(keepClear.begin(), keepClear.end(), [&](const TextArea& k) { return c.Overlaps(k); });
    };
    // A line away costs as much as this many columns aside.
    constexpr int kLineCost = 40;
    // The number of line steps the area's height holds, tried up and down from the text's own
    // line.
    const int lines = lineHeight > 0 ? (within.bottom - within.top) / lineHeight + 1 : 0;
    for (const TextArea& t : texts) {
        const int width = t.right - t.left + 1;
        // The shift that reflects the text across column x: x = 100 and a text over 110..149 give
        // -59, which moves it to 51..90.
        const int mirror = 2 * x - t.left - t.right;
        // Along its line into the area, as little as it takes: the place of last resort.
        TextShift chosen{t.right > within.right ? std::max(within.right - t.right, within.left - t.left)
                                                : std::max(0, within.left - t.left),
                         0};
        int best = INT_MAX;
        for (int step = 0; step <= 2 * lines; ++step) {
            // The steps try 0, +1, -1, +2 and -2 lines, and so on. Once the line cost alone
            // reaches the best cost found, farther lines cannot win.
            const int dy = (step + 1) / 2 * lineHeight * (step % 2 ? 1 : -1);
            if ((step + 1) / 2 * kLineCost >= best)
                break;
            // Its own place, the mirrored one, and those just beside the texts already there.
            std::vector<int> dxs{0, mirror};
            for (const TextArea& k : keepClear) {
                dxs.push_back(k.right + 1 + gap - t.left);
                dxs.push_back(k.left - 1 - gap - width + 1 - t.left);
            }
            for (int dx : dxs) {
                // The cost counts the columns from the nearer of the text's own place and its
                // mirrored place, plus 40 for each line away.
                const int cost = std::min(std::abs(dx), std::abs(dx - mirror)) + (step + 1) / 2 * kLineCost;
                if (cost < best && free(moved(t, dx, dy))) {
                    best = cost;
                    chosen = {dx, dy};
                }
            }
        }
        shifts.push_back(chosen);
        // Each placed text joins the areas to keep clear, so the texts claim their places in the
        // order given.
        keepClear.push_back(moved(t, chosen.dx, chosen.dy));
    }
    return shifts;
}
