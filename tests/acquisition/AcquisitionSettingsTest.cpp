/*
 * Tests AcquisitionSettings against an ini file in a scratch folder. A table checks which CO2unit
 * and autoStart values Write stores for each unit, autoStart and program. A second test checks the
 * values read from an empty file and the normalisation of stored units. A last test checks that
 * Write reports failure when the file's folder does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>
#include <string>

#include "acquisition/AcquisitionSettings.h"
#include "platform/IniFile.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

struct AcquisitionSettingsTest : ::testing::Test
{
    ScratchFolder dir{"vantcfg"};
    std::string file = (dir / "Vantoria_1.38b.ini").string();

    // Every test stops here if the scratch folder could not be made.
    void SetUp() override { ASSERT_TRUE(dir.Made()); }
};

TEST_F(AcquisitionSettingsTest, WrittenKeysByProgram)
{
    struct Case
    {
        int unit;
        bool autoStart;
        bool review;
        const char* co2Unit;   // as stored
        const char* autoStartKey; // as stored, "" when not written
    };
    const Case cases[] = {
        {0, false, false, "0", "0"},
        {1, true, false, "1", "1"},
        {2, true, false, "2", "1"},
        {7, false, false, "0", "0"}, // only 0, 1 and 2 are units
        {-1, true, false, "0", "1"},
        {1, true, true, "1", ""},    // the review program keeps autoStart as it is
    };
    for (const Case& c : cases) {
        // The file is removed before each case, so a key from the case before cannot be read back;
        // the review case expects an empty autoStart.
        std::filesystem::remove(file);
        TIniFile ini(file);
        ASSERT_TRUE(AcquisitionSettings::Write(ini, c.unit, c.autoStart, c.review));
        // The unit is streamed into the failure message to name the failing case.
        EXPECT_EQ(ini.ReadString("Config", "CO2unit", ""), c.co2Unit) << c.unit;
        EXPECT_EQ(ini.ReadString("Config", "autoStart", ""), c.autoStartKey) << c.unit;
    }
}

TEST_F(AcquisitionSettingsTest, ReadUnitsAndDefaults)
{
    TIniFile ini(file);
    EXPECT_EQ(AcquisitionSettings::ReadCo2Unit(ini), 0);
    EXPECT_EQ(AcquisitionSettings::ReadAutoStart(ini), 0);
    // The keys are written here as "config" and "co2unit", yet ReadCo2Unit is expected to find
    // them under Write's "Config" and "CO2unit". The table also maps 3, -2 and "kPa" to unit 0.
    for (const auto& [stored, shown] : std::vector<std::pair<const char*, int>>{
             {"0", 0}, {"1", 1}, {"2", 2}, {"3", 0}, {"-2", 0}, {"kPa", 0}}) {
        ASSERT_TRUE(ini.WriteString("config", "co2unit", stored));
        EXPECT_EQ(AcquisitionSettings::NormalisedCo2Unit(AcquisitionSettings::ReadCo2Unit(ini)), shown) << stored;
    }
}

TEST_F(AcquisitionSettingsTest, FailedWriteIsReported)
{
    // The "missing" folder is never made, so Write cannot save and must return false for both
    // programs.
    TIniFile ini((dir / "missing" / "Vantoria_1.38b.ini").string());
    EXPECT_FALSE(AcquisitionSettings::Write(ini, 1, true, false));
    EXPECT_FALSE(AcquisitionSettings::Write(ini, 1, true, true));
}

} // namespace
