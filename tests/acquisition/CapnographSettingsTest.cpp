/*
 * Tests how capnograph settings are read back from an INI file, checked from text fields and sent
 * to a sensor over a serial port. A pseudo-terminal plays the sensor: a test queues the echo
 * frames the host is to receive, lets the settings code write, then reads back the host's bytes
 * and decodes the values they carried. SetUp gives each test a new scratch folder and a port
 * already opened and configured, so the INI file does not exist when a test begins. Settings reach
 * the file only when the sensor's echoes come back, so the no-echo attempt is made before any echo
 * is queued.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/CapnographProtocol.h"
#include "acquisition/CapnographSettings.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "tools/sim/PseudoTerminal.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the checksum of every byte already in the frame, so callers pass a frame without its
// last byte.
Bytes Framed(Bytes b)
{
    b.push_back(CapnographChecksum(b.data(), b.size()));
    return b;
}

// What a sensor answers to the four writes of a configuration (gas, then 1, 4 and 9).
Bytes Echoes()
{
    Bytes all;
    // Each frame's second byte counts the bytes from itself up to the checksum, e.g. 6 for the
    // first frame's 0x06, 0x0B and four zeros.
    for (const Bytes& b : {Framed({0x84, 0x06, 0x0B, 0, 0, 0, 0}), Framed({0x84, 0x04, 0x01, 0, 0}),
                           Framed({0x84, 0x04, 0x04, 0, 0}), Framed({0x84, 0x03, 0x09, 0})})
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

// The configuration a host sent, decoded from its frames.
struct SentConfiguration
{
    // -1 marks a value whose frame never showed up in the decoded bytes, so a missing write fails
    // the comparison instead of reading as zero.
    int balance = -1, o2 = -1, agentTenths = -1, pressure = -1, temperatureTenths = -1, zero = -1;
};

SentConfiguration Decode(const Bytes& b)
{
    SentConfiguration s;
    // Tries every offset instead of stepping frame by frame, so it picks up each 0x84 wherever it
    // lies; the bound keeps b[i + 3] inside the buffer.
    for (size_t i = 0; i + 3 < b.size(); ++i) {
        if (b[i] != 0x84)
            continue;
        // The length byte and the number must both match for a frame to be decoded; a known number
        // with another length is passed over.
        const uint8_t nbf = b[i + 1], number = b[i + 2];
        if (number == 0x0B && nbf == 6) {
            s.o2 = b[i + 3];
            s.balance = b[i + 4];
            // Two-byte values are first byte * 128 + second byte: bytes 2 and 114 give 2 * 128 +
            // 114 = 370.
            s.agentTenths = 128 * b[i + 5] + b[i + 6];
        } else if (number == 0x01 && nbf == 4) {
            s.pressure = 128 * b[i + 3] + b[i + 4];
        } else if (number == 0x04 && nbf == 4) {
            s.temperatureTenths = 128 * b[i + 3] + b[i + 4];
        } else if (number == 0x09 && nbf == 3) {
            s.zero = b[i + 3];
        }
    }
    return s;
}

// Every test gets its own folder, a pseudo-terminal standing in for the sensor, and a host port on
// the terminal's slave side.
struct CapnographSettingsTest : ::testing::Test
{
    ScratchFolder dir{"vantco2"};
    // Only a path at first: nothing is written there until a test saves or writes settings.
    std::string file = (dir / "Vantoria_1.38b.ini").string();
    PseudoTerminal sensor;
    SerialPort port;

    void SetUp() override
    {
        // An ASSERT failing in SetUp stops the test before its body runs, so no test runs without
        // a folder and a configured port.
        ASSERT_TRUE(dir.Made());
        ASSERT_TRUE(port.Open(sensor.SlavePath()));
        ASSERT_EQ(ConfigureCapnographPort(port), kCapnographOk);
    }
};

// Each case writes a single key to a fresh Capnograph section; Read keeps in-range values and
// gives the default for out-of-range or non-numeric ones, e.g. preasure 600 stays while 599 and
// 901 become 760.
TEST_F(CapnographSettingsTest, SavedValuesOutOfRangeAreTheirDefaults)
{
    const CapnographConfiguration defaults;
    // With no file at all, Read yields exactly a default-constructed configuration.
    EXPECT_EQ(CapnographSettings(file).Read(), defaults) << "no file";

    struct Case
    {
        const char* key;
        const char* value;
        // A pointer to member lets one table check a different field per case.
        int CapnographConfiguration::*field;
        int expected;
    };
    const std::vector<Case> cases = {
        {"preasure", "599", &CapnographConfiguration::pressure, 760},
        {"preasure", "901", &CapnographConfiguration::pressure, 760},
        {"preasure", "600", &CapnographConfiguration::pressure, 600},
        {"temperature", "1639", &CapnographConfiguration::temperature, 35},
        {"temperature", "-1", &CapnographConfiguration::temperature, 35},
        {"temperature", "1638", &CapnographConfiguration::temperature, 1638},
        {"zero", "2", &CapnographConfiguration::zeroGas, 1},
        {"zero", "0", &CapnographConfiguration::zeroGas, 0},
        {"balance", "3", &CapnographConfiguration::balanceGas, 0},
        {"balance", "2", &CapnographConfiguration::balanceGas, 2},
        {"o2Compensation", "128", &CapnographConfiguration::o2Compensation, 16},
        {"o2Compensation", "100", &CapnographConfiguration::o2Compensation, 100},
        {"agent", "101", &CapnographConfiguration::agent, 0},
        {"agent", "abc", &CapnographConfiguration::agent, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        TIniFile ini(file);
        // Clears the previous case's section; the OR lets the first case pass, when there is no
        // section to erase yet.
        ASSERT_TRUE(ini.EraseSection("Capnograph") || !ini.SectionExists("Capnograph"));
        ASSERT_TRUE(ini.WriteString("Capnograph", c.key, c.value));
        EXPECT_EQ(CapnographSettings(file).Read().*c.field, c.expected);
    }
}

TEST_F(CapnographSettingsTest, FieldsAreCheckedBeforeAnythingIsSent)
{
    struct Case
    {
        const char* temperature;
        const char* o2;
        const char* agent;
        const char* error; // empty: accepted
    };
    const std::vector<Case> cases = {
        {"35", "16", "0", ""},
        {"1638", "100", "100", ""},
        {"0", "0", "0", ""},
        {"", "16", "0", CapnographSettings::kTemperatureText},
        {"1639", "16", "0", CapnographSettings::kTemperatureText},
        {"99999999999999999999", "16", "0", CapnographSettings::kTemperatureText},
        {"35", "", "0", CapnographSettings::kO2Text},
        {"35", "128", "0", CapnographSettings::kO2Text},
        {"35", "101", "0", CapnographSettings::kO2Text},
        {"35", "16", "", CapnographSettings::kAgentText},
        {"35", "16", "101", CapnographSettings::kAgentText},
        {"35", "16", "-1", CapnographSettings::kAgentText},
        {"", "", "", CapnographSettings::kTemperatureText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.temperature) + "/" + c.o2 + "/" + c.agent);
        // Pressure 760, zero 1 and balance 0 are passed as numbers; only temperature, O2 and agent
        // come in as text.
        const CapnographSettings::Fields f = CapnographSettings::FromFields(760, c.temperature, 1, 0, c.o2, c.agent);
        EXPECT_EQ(f.error, c.error);
        // A configuration is produced exactly when the error text is empty.
        EXPECT_EQ(f.configuration.has_value(), std::string(c.error).empty());
    }
    const CapnographSettings::Fields f = CapnographSettings::FromFields(700, "40", 0, 2, "21", "3");
    ASSERT_TRUE(f.configuration);
    // The braced values follow the same order as the FromFields arguments: pressure, temperature,
    // zero, balance, O2, agent.
    EXPECT_EQ(*f.configuration, (CapnographConfiguration{700, 40, 0, 2, 21, 3}));
}

TEST_F(CapnographSettingsTest, WithoutSavedValuesTheSensorGetsTheDefaults)
{
    // The echoes are queued on the sensor side before the call, so the replies are already waiting
    // when the host writes.
    ASSERT_EQ(sensor.Write(Echoes()), Echoes().size());
    ASSERT_TRUE(CapnographSettings(file).ApplySavedSettings(port));
    // Read(200) collects everything the host wrote; Decode pulls each value back out of those
    // frames.
    const SentConfiguration s = Decode(sensor.Read(200));
    EXPECT_EQ(s.pressure, 760);
    // The temperature goes out in tenths: the default 35 is sent as 350.
    EXPECT_EQ(s.temperatureTenths, 350);
    EXPECT_EQ(s.zero, 1);
    EXPECT_EQ(s.balance, 0);
    EXPECT_EQ(s.o2, 16);
    EXPECT_EQ(s.agentTenths, 0);
}

TEST_F(CapnographSettingsTest, SavedOnlyWhenTheSensorTookThem)
{
    CapnographSettings settings(file);
    // Every value differs from its default, so the saved file can be told apart from an empty one.
    const CapnographConfiguration c{720, 37, 0, 1, 30, 2};

    // No echo: nothing is saved.
    ASSERT_FALSE(settings.SendAndSave(port, c));
    EXPECT_FALSE(TIniFile(file).SectionExists("Capnograph"));
    // Drains the frames written in the failed attempt, so the next Decode sees only the second
    // attempt.
    sensor.Read(200);

    ASSERT_EQ(sensor.Write(Echoes()), Echoes().size());
    ASSERT_TRUE(settings.SendAndSave(port, c));
    const SentConfiguration s = Decode(sensor.Read(200));
    EXPECT_EQ(s.pressure, 720);
    EXPECT_EQ(s.temperatureTenths, 370);
    // Agent 2 goes out as 20 tenths.
    EXPECT_EQ(s.agentTenths, 20);
    EXPECT_EQ(CapnographSettings(file).Read(), c);
    // The key in the file is spelled preasure.
    EXPECT_EQ(TIniFile(file).ReadString("Capnograph", "preasure", ""), "720");
}

} // namespace
