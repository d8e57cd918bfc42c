#include "acquisition/StudySpan.h"

#include <charconv>

#include "platform/FormatValue.h"

namespace {
constexpr double kSamplesPerSecond = 256.0;
} // namespace

std::string StudySecondsText(uint64_t samples)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(samples) / kSamplesPerSecond,
                                   std::chars_format::fixed, 1);
    std::string s(text, end.ptr);
    for (char& c : s)
        if (c == '.')
            c = DecimalSeparator();
    return s + " s";
}

std::string StudySpanText(uint64_t samples)
{
    return std::to_string(samples) + (samples == 1 ? " sample (" : " samples (") + StudySecondsText(samples) + ")";
}
