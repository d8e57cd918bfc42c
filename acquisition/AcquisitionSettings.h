#pragma once

class TIniFile;

// The CO2 display unit and the automatic start, section Config of the settings file: read by the
// main window at start-up and changed in the acquisition settings dialog.
struct AcquisitionSettings
{
    static constexpr const char* kSection = "Config";
    static constexpr const char* kCo2UnitKey = "CO2unit";
    static constexpr const char* kAutoStartKey = "autoStart";

    enum Co2Unit : int
    {
        kMmHg = 0,
        kKPa = 1,
        kPercent = 2,
    };

    // Any unit but kPa and % is mmHg.
    static int NormalisedCo2Unit(int unit) { return unit == kKPa || unit == kPercent ? unit : kMmHg; }
    static int ReadCo2Unit(const TIniFile& settings);
    static int ReadAutoStart(const TIniFile& settings);

    // Writes the unit and, in the acquisition program, autoStart (1 or 0). False when the settings
    // file could not be written.
    static bool Write(TIniFile& settings, int co2Unit, bool autoStart, bool reviewProgram);
};
