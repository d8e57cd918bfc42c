#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

class SerialPort;

// The CO2 sensor's instrument parameters and compensations as the user sets them.
struct CapnographConfiguration
{
    int pressure = 760;      // barometric pressure, mmHg
    int temperature = 35;    // flowing gas temperature, degrees C
    int zeroGas = 1;         // 1 room air, 0 nitrogen 100 %
    int balanceGas = 0;      // 0 air, 1 N2O, 2 helium
    int o2Compensation = 16; // %
    int agent = 0;           // anesthetic agent, %

    bool operator==(const CapnographConfiguration&) const = default;
};

// The section Capnograph of the settings file, the limits of every value and the exchange of a
// configuration with the sensor, apart from the dialog's widgets.
class CapnographSettings
{
public:
    static constexpr const char* kSection = "Capnograph";
    static constexpr const char* kPressureKey = "preasure";
    static constexpr const char* kTemperatureKey = "temperature";
    static constexpr const char* kZeroKey = "zero";
    static constexpr const char* kBalanceKey = "balance";
    static constexpr const char* kO2Key = "o2Compensation";
    static constexpr const char* kAgentKey = "agent";

    // Limits: the pressure control's range; the others keep every value within its 7-bit byte
    // or, sent as tenths, within the two-byte word.
    static constexpr int kMinPressure = 600, kMaxPressure = 900;
    static constexpr int kMaxTemperature = 1638;
    static constexpr int kMaxPercent = 100;

    static constexpr const char* kTemperatureText = "The gas temperature must be a whole number from 0 to 1638 deg C.";
    static constexpr const char* kO2Text = "The O2 compensation must be a whole number from 0 to 100 %.";
    static constexpr const char* kAgentText = "The anesthetic agent must be a whole number from 0 to 100 %.";

    explicit CapnographSettings(std::string settingsFileName);

    // The saved values; a missing or out-of-range one is its default.
    CapnographConfiguration Read() const;
    bool Write(const CapnographConfiguration& c);

    // The dialog's fields: the configuration, or the message that names the first bad field
    // (empty, not a whole number, or out of range).
    struct Fields
    {
        std::optional<CapnographConfiguration> configuration;
        std::string error;
    };
    static Fields FromFields(int pressure, std::string_view temperature, int zeroGas, int balanceGas,
                             std::string_view o2Compensation, std::string_view agent);
    // A digits-only field as a number within lo..hi.
    static std::optional<int> ParseField(std::string_view text, int lo, int hi);
    // The values replaced by their defaults where out of range.
    static CapnographConfiguration Bounded(CapnographConfiguration c);

    // Gas compensation, then the instrument settings: 1, or the first failure code.
    static int Send(SerialPort& port, const CapnographConfiguration& c);
    // What the sensor holds, or nothing when it does not answer both reads.
    static std::optional<CapnographConfiguration> ReadFromModule(SerialPort& port);

    // The saved values sent to the sensor.
    bool ApplySavedSettings(SerialPort& port) const;
    // Sent first; saved only when the sensor took them. False when either failed.
    bool SendAndSave(SerialPort& port, const CapnographConfiguration& c);

private:
    TIniFile settings;
};
