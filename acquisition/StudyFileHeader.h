#pragma once
#include <cstdint>

// The 47-byte header that opens a study file.
struct StudyFileHeader
{
    static constexpr int kSize = 47;
    static constexpr int kSampleCountOffset = 43;
    static constexpr uint8_t kMarker = 0x6D; // "m"
    static constexpr float kFormatNumber = 1.5f;

    uint8_t marker = kMarker;
    float formatNumber = kFormatNumber;
    float programVersion = 0;
    float serialNumber = 0;
    // Byte 0: a CO2 sensor port was open; byte 2: ventilator link (never here).
    uint8_t options[30] = {};
    uint32_t sampleCount = 0;
};
