/*
 * Reads and writes the CO2 unit and autoStart integers in the Config section; Write stores the
 * unit normalised, skips autoStart for the review program and returns false if a write fails.
 */
#include "acquisition/AcquisitionSettings.h"

#include "platform/IniFile.h"

int AcquisitionSettings::ReadCo2Unit(const TIniFile& settings)
{
    return settings.ReadInteger(kSection, kCo2UnitKey, kMmHg);
}

int AcquisitionSettings::ReadAutoStart(const TIniFile& settings)
{
    return settings.ReadInteger(kSection, kAutoStartKey, 0);
}

bool AcquisitionSettings::Write(TIniFile& settings, int co2Unit, bool autoStart, bool reviewProgram)
{
    bool written = settings.WriteInteger(kSection, kCo2UnitKey, NormalisedCo2Unit(co2Unit));
    if (!reviewProgram)
        written = settings.WriteInteger(kSection, kAutoStartKey, autoStart ? 1 : 0) && written;
    return written;
}
