#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "app/plot/StripIndex.h"

class TIniFile;

// One signal strip of the main window: settings keys, defaults and the plot's constants.
struct StripDefinition
{
    int number;             // row of the strip grid, n of the key "Signal" + n
    const char* titleKey;
    const char* title;
    const char* colourKey;
    uint32_t colour;        // 0x00BBGGRR
    int tickSpacing;
    int tickStep;
    double countsPerUnit;
    double zeroFraction;
    bool timeAxisStrip;
    bool fillToZeroLine;
    int gainIndex;
};

// Everything the main window reads from its settings file at start-up, with the defaults for a
// missing file or key.
struct MainSettings
{
    static constexpr int kPanelCount = 4;
    static constexpr int kDefaultPanelIds[kPanelCount] = {5, 8, 17, 6};

    // "Korvo/Vantoria/" under the XDG config home; the review program's file sits beside the other.
    static std::string SettingsFolder();
    static std::string SettingsFileName(bool reviewProgram);
    // Creates the folder; a failure is not reported (every key then reads its default).
    static std::string PrepareSettingsFile(bool reviewProgram);

    static StripDefinition StripFor(StripIndex strip, int co2Unit);
    // CO2 strip: counts per unit and tick step by unit; any unit but 1 and 2 is 0 (mmHg).
    static int NormalisedCo2Unit(int unit);

    void Load(const TIniFile& ini);

    int co2Unit = 0;
    int autoStart = 0;
    std::array<std::string, kStripCount> titles;
    std::array<uint32_t, kStripCount> colours{};
    int markSize = 5;
    int markSizeBig = 10;
    uint32_t colorAxis = 0x666666;
    int fontSizeCursor = 16;
    uint32_t colorCursor = 0xFFFFFF;
    uint32_t colorCursorPlace = 0xFFFFFF;
    std::array<int, kPanelCount> parameterIds{5, 8, 17, 6};
    std::array<bool, 12> signalShown{};  // by strip number; 3..10 are read
    bool baydurQuotient = true;
    bool deltas = true;
    bool units = true;
    bool hmsTimeFormat = false;
};
