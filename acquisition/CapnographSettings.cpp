/*
 * Moves the CO2 module configuration between the settings file, the dialog and the sensor. Values
 * from the file or the dialog pass through Bounded, which replaces each out-of-range field with
 * its default. Send writes gas compensation first and then the other settings. SendAndSave saves
 * only what the sensor accepted.
 */
#include "acquisition/CapnographSettings.h"

#include <charconv>

#include "acquisition/CapnographProtocol.h"

namespace {

// An out-of-range value takes the fallback, not the nearest bound: Within(7, 0, 2, 0) is 0.
int Within(int v, int lo, int hi, int fallback) { return v >= lo && v <= hi ? v : fallback; }

} // namespace

CapnographSettings::CapnographSettings(std::string settingsFileName) : settings(std::move(settingsFileName)) {}

CapnographConfiguration CapnographSettings::Bounded(CapnographConfiguration c)
{
    const CapnographConfiguration d;
    c.pressure = Within(c.pressure, kMinPressure, kMaxPressure, d.pressure);
    c.temperature = Within(c.temperature, 0, kMaxTemperature, d.temperature);
    c.zeroGas = Within(c.zeroGas, 0, 1, d.zeroGas);
    c.balanceGas = Within(c.balanceGas, 0, 2, d.balanceGas);
    c.o2Compensation = Within(c.o2Compensation, 0, kMaxPercent, d.o2Compensation);
    c.agent = Within(c.agent, 0, kMaxPercent, d.agent);
    return c;
}

CapnographConfiguration CapnographSettings::Read() const
{
    const CapnographConfiguration d;
    CapnographConfiguration c;
    // Missing keys take the defaults, and the result is bounded, so edited values outside the
    // ranges come back as defaults.
    c.pressure = settings.ReadInteger(kSection, kPressureKey, d.pressure);
    c.temperature = settings.ReadInteger(kSection, kTemperatureKey, d.temperature);
    c.zeroGas = settings.ReadInteger(kSection, kZeroKey, d.zeroGas);
    c.balanceGas = settings.ReadInteger(kSection, kBalanceKey, d.balanceGas);
    c.o2Compensation = settings.ReadInteger(kSection, kO2Key, d.o2Compensation);
    c.agent = settings.ReadInteger(kSection, kAgentKey, d.agent);
    return Bounded(c);
}

bool CapnographSettings::Write(const CapnographConfiguration& c)
{
    // The write comes before && ok, so every key is attempted even after a failure; any failure
    // makes the result false.
    bool ok = settings.WriteInteger(kSection, kPressureKey, c.pressure);
    ok = settings.WriteInteger(kSection, kTemperatureKey, c.temperature) && ok;
    ok = settings.WriteInteger(kSection, kZeroKey, c.zeroGas) && ok;
    ok = settings.WriteInteger(kSection, kBalanceKey, c.balanceGas) && ok;
    ok = settings.WriteInteger(kSection, kO2Key, c.o2Compensation) && ok;
    return settings.WriteInteger(kSection, kAgentKey, c.agent) && ok;
}

std::optional<int> CapnographSettings::ParseField(std::string_view text, int lo, int hi)
{
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // from_chars accepts a leading minus, so "-0" would parse as 0; the sign check rejects it.
    // Empty text, trailing characters as in "12a", and out-of-range values also give no value.
    if (text.empty() || ec != std::errc() || ptr != end || text.front() == '-' || v < lo || v > hi)
        return std::nullopt;
    return v;
}

CapnographSettings::Fields CapnographSettings::FromFields(int pressure, std::string_view temperature, int zeroGas,
                                                          int balanceGas, std::string_view o2Compensation,
                                                          std::string_view agent)
{
    Fields f;
    const std::optional<int> t = ParseField(temperature, 0, kMaxTemperature);
    const std::optional<int> o2 = ParseField(o2Compensation, 0, kMaxPercent);
    const std::optional<int> a = ParseField(agent, 0, kMaxPercent);
    // Only the first bad text field is reported, in the order temperature, O2, agent. The integer
    // fields are only bounded.
    if (!t)
        f.error = kTemperatureText;
    else if (!o2)
        f.error = kO2Text;
    else if (!a)
        f.error = kAgentText;
    else
        f.configuration = Bounded({pressure, *t, zeroGas, balanceGas, *o2, *a});
    return f;
}

int CapnographSettings::Send(SerialPort& port, const CapnographConfiguration& c)
{
    // Send stops at the first failure, so gas compensation may be applied without the other
    // settings.
    const int r = SetCapnographGasCompensation(port, c.balanceGas, c.o2Compensation, c.agent);
    if (r != kCapnographOk)
        return r;
    return SetCapnographSettings(port, c.pressure, c.temperature, c.zeroGas);
}

std::optional<CapnographConfiguration> CapnographSettings::ReadFromModule(SerialPort& port)
{
    CapnographConfiguration c;
    // The module's values are returned without bounding; any failed exchange gives no
    // configuration.
    if (GetCapnographSettings(port, c.pressure, c.temperature, c.zeroGas) != kCapnographOk ||
        GetCapnographGasCompensation(port, c.balanceGas, c.o2Compensation, c.agent) != kCapnographOk)
        return std::nullopt;
    return c;
}

bool CapnographSettings::ApplySavedSettings(SerialPort& port) const { return Send(port, Read()) == kCapnographOk; }

bool CapnographSettings::SendAndSave(SerialPort& port, const CapnographConfiguration& c)
{
    // Values are bounded before sending, so the file and the sensor get the same values. Nothing
    // is saved when the sensor refuses them.
    const CapnographConfiguration bounded = Bounded(c);
    if (Send(port, bounded) != kCapnographOk)
        return false;
    return Write(bounded);
}
