/*
 * Formats sample counts and byte counts as text for the user, each with one decimal in the
 * regional decimal separator.
 */
#include "acquisition/StudySpan.h"

#include "platform/FormatValue.h"

namespace {
constexpr uint64_t kSamplesPerSecond = 256;
} // namespace

std::string StudySecondsText(uint64_t samples)
{
    // Tenths, an exact half rounded up.
    const uint64_t tenths = (samples * 10 + kSamplesPerSecond / 2) / kSamplesPerSecond;
    // For 3584 samples: (35840 + 128) / 256 = 140 tenths, printed as "14.0 s".
    return std::to_string(tenths / 10) + DecimalSeparator() + std::to_string(tenths % 10) + " s";
}

std::string StudySpanText(uint64_t samples)
{
    return std::to_string(samples) + (samples == 1 ? " sample (" : " samples (") + StudySecondsText(samples) + ")";
}

std::string DiskSpaceText(uint64_t bytes)
{
    constexpr uint64_t kMegabyte = 1024 * 1024;
    // Whole megabytes and the remainder are scaled apart, so bytes * 10 cannot overflow; the
    // remainder rounds up, so a single byte gives "0.1 MB".
    const uint64_t tenths = bytes / kMegabyte * 10 + ((bytes % kMegabyte) * 10 + kMegabyte - 1) / kMegabyte;
    return std::to_string(tenths / 10) + DecimalSeparator() + std::to_string(tenths % 10) + " MB";
}
