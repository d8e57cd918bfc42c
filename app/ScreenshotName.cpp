/*
 * Builds the file name a screenshot proposes from its source window and a snapshot of the study's
 * state. Each source has a review form and an acquisition form.
 */
#include "app/ScreenshotName.h"

#include <cstdio>

#include "app/PathParts.h"

namespace {

// The sample counter in whole seconds, "%.0f".
std::string ElapsedSecondsText(unsigned samples)
{
    char text[32];
    // At 256 samples per second, 1000 samples gives 3.90625, which is written as "4"; %.0f rounds
    // rather than truncates.
    std::snprintf(text, sizeof text, "%.0f", samples / 256.0);
    return text;
}

} // namespace

std::string ProposedScreenshotName(ScreenshotSource source, bool review, const ScreenshotContext& c)
{
    const std::string file = FileNamePart(c.commandLine);
    const std::string elapsed = ElapsedSecondsText(c.sampleCount);
    const std::string windowStart = std::to_string(c.windowStartSeconds);
    const std::string breath = std::to_string(c.shownBreathNumber);
    switch (source) {
    case ScreenshotSource::MainWindow:
        // Review names use the loaded file and the scroll position. Acquisition names use the
        // patient name and elapsed seconds, for example name__<timestamp>__4s.
        return review ? file + "__" + c.studyTimestamp + "__" + windowStart + "s"
                      : c.patientName + "__" + c.studyTimestamp + "__" + elapsed + "s";
    case ScreenshotSource::Occlusion:
        return review ? file + "__OCCLUSION_screenshot__" + windowStart + "s"
                      : c.patientName + "__OCCLUSION_screenshot__" + elapsed + "s";
    case ScreenshotSource::LongPause:
        // The review form of this name starts with the separator and has no file part.
        return review ? "__CRF_screenshot__" + windowStart + "s" : c.patientName + "__CRF_screenshot__" + elapsed + "s";
    case ScreenshotSource::Ptp:
        return review ? file + "__PTP_BREATH_" + breath : file + "__PTP_" + elapsed;
    case ScreenshotSource::StressIndex:
        return review ? file + "__STRESS_INDEX_BREATH_" + breath : file + "__STRESS_INDEX_" + elapsed;
    case ScreenshotSource::Campbell:
    case ScreenshotSource::Capnography:
        // The capnography window has no prefix of its own.
        return review ? file + "__CAMPBELL_BREATH_" + breath : file + "__CAMPBELL_" + elapsed;
    }
    // Reached only for a value outside the enumerators, because every case returns.
    return {};
}
