/*
 * Reads the main window's settings from an ini file and locates that file under the XDG config
 * home. A constant table gives each signal strip its keys, defaults and plot constants. StripFor
 * copies a row from that table and adapts only the CO2 strip to the unit in use. Load fills every
 * member from the "Plot", "Parameters" and "View" sections, falling back to the table or the
 * declared default for each missing key. It replaces an unknown parameter id with its default so
 * later lookups stay in range.
 */
#include "app/MainSettings.h"

#include "acquisition/AcquisitionSettings.h"
#include "model/ParameterCatalogue.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/IniFile.h"

namespace {

// One row per StripIndex, in StripDefinition's field order. Colours are 0x00BBGGRR, and the first
// field is the strip number used for the "Signal" + n keys.
constexpr StripDefinition kStrips[kStripCount] = {
    {4, "plotTitleF", "Flow", "plotColorF", 0x00FF00, 20, 20, 2.0, 0.5, false, true, 11},
    {3, "plotTitleV", "Volume", "plotColorV", 0xFFFF00, 50, 500, 1.0, 0.9, false, true, 7},
    {5, "plotTitlePaw", "Pairway", "plotColorPaw", 0x8080FF, 50, 10, 8.0, 0.5, false, true, 21},
    {6, "plotTitlePes", "Pesoph", "plotColorPes", 0x00FFFF, 50, 10, 8.0, 0.5, false, false, 21},
    {7, "plotTitlePl", "Ptransp.", "plotColorPl", 0x80FFFF, 50, 10, 8.0, 0.5, false, false, 21},
    {8, "plotTitlePg", "Pgastrc.", "plotColorPg", 0x808080, 50, 10, 8.0, 0.5, false, false, 16},
    {9, "plotTitlePd", "Pdiaph.", "plotColorPd", 0xFFFFFF, 50, 10, 8.0, 0.5, true, false, 16},
    {10, "plotTitleCO2", "CO2", "plotColorCO2", 0x0000FF, 25, 10, 100.0, 0.8, true, true, 9},
};

}  // namespace

std::string MainSettings::SettingsFolder()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME such as "cfg" is ignored. Without HOME the base becomes
    // "/.config".
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/Korvo/Vantoria/";
}

std::string MainSettings::SettingsFileName(bool reviewProgram)
{
    // Both programs use the same folder and differ only in the file-name prefix.
    return SettingsFolder() + (reviewProgram ? "Vantorecap_" : "Vantoria_") + "1.38b" + ".ini";
}

std::string MainSettings::PrepareSettingsFile(bool reviewProgram)
{
    std::error_code ignored;
    // A failure is swallowed and the name is still returned. Reads from a missing file then give
    // the defaults.
    std::filesystem::create_directories(SettingsFolder(), ignored);
    return SettingsFileName(reviewProgram);
}

int MainSettings::NormalisedCo2Unit(int unit) { return AcquisitionSettings::NormalisedCo2Unit(unit); }

StripDefinition MainSettings::StripFor(StripIndex strip, int co2Unit)
{
    // A copy, so the constant table is never changed.
    StripDefinition d = kStrips[strip];
    if (strip == kCO2) {
        // Units 1 and 2 override countsPerUnit and tickStep. Any other unit normalises to the
        // default branch and keeps the table row as it is.
        switch (NormalisedCo2Unit(co2Unit)) {
        case 1:
            d.countsPerUnit = 750.061561303;
            d.tickStep = 2;
            break;
        case 2:
            d.countsPerUnit = 71300.0;
            d.tickStep = 1;
            break;
        default:
            break;
        }
    }
    return d;
}


void MainSettings::Load(const TIniFile& ini)
{
    // Kept as written: the strip takes any other unit as 0, the unit texts show "-" for it.
    co2Unit = AcquisitionSettings::ReadCo2Unit(ini);
    autoStart = AcquisitionSettings::ReadAutoStart(ini);
    for (int i = 0; i < kStripCount; ++i) {
        titles[i] = ini.ReadString("Plot", kStrips[i].titleKey, kStrips[i].title);
        // Read as int and cast back to uint32_t, so the stored value keeps its bit pattern.
        colours[i] = uint32_t(ini.ReadInteger("Plot", kStrips[i].colourKey, int(kStrips[i].colour)));
    }
    markSize = ini.ReadInteger("Plot", "plotMarkSize", 5);
    markSizeBig = ini.ReadInteger("Plot", "plotMarkSizeBig", 10);
    colorAxis = uint32_t(ini.ReadInteger("Plot", "plotColorAxis", 0x666666));
    fontSizeCursor = ini.ReadInteger("Plot", "plotFontSizeCursor", 16);
    colorCursor = uint32_t(ini.ReadInteger("Plot", "plotColorCursor", 0xFFFFFF));
    colorCursorPlace = uint32_t(ini.ReadInteger("Plot", "plotColorCursorPlace", 0xFFFFFF));
    for (int k = 0; k < kPanelCount; ++k) {
        // For k = 0 the key is "parameter0idx", with default 5.
        const int id = ini.ReadInteger("Parameters", "parameter" + std::to_string(k) + "idx", kDefaultPanelIds[k]);
        // A hand-edited id the catalogue does not know would index past its tables.
        parameterIds[k] = ParameterCatalogue::IsKnownId(id) ? id : kDefaultPanelIds[k];
    }
    // Strip numbers 3 to 10 match the table's first field. Entries 0 to 2 and 11 of signalShown
    // stay false.
    for (int n = 3; n <= 10; ++n)
        signalShown[n] = ini.ReadBool("View", "Signal" + std::to_string(n), true);
    baydurQuotient = ini.ReadBool("View", "baydurQuotient", true);
    deltas = ini.ReadBool("View", "deltas", true);
    units = ini.ReadBool("View", "units", true);
    hmsTimeFormat = ini.ReadBool("View", "hmsTimeFormat", false);
}
