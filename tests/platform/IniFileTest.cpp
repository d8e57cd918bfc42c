#include "platform/IniFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("inifile-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void WriteFile(const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string FileText() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir;
    std::string path;
};

} // namespace

TEST_F(IniFileTest, MissingFileGivesDefaults)
{
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("General", "savePath", "/home/x"), "/home/x");
    EXPECT_EQ(ini.ReadInteger("Config", "CO2unit", 2), 2);
    EXPECT_TRUE(ini.ReadBool("View", "Signal3", true));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Plot", "gain", 0.5), 0.5);
    EXPECT_FALSE(ini.SectionExists("General"));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreCaseAndKeepTheirSpelling)
{
    WriteFile("[General]\r\nsavePath=/data/Studies\r\n[View]\r\nSignal4=0\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("GENERAL", "SAVEPATH", ""), "/data/Studies");
    EXPECT_FALSE(ini.ReadBool("view", "signal4", true));
    ASSERT_TRUE(ini.WriteString("general", "SAVEPATH", "/data/New"));
    EXPECT_EQ(FileText(), "[General]\r\nsavePath=/data/New\r\n[View]\r\nSignal4=0\r\n");
}

TEST_F(IniFileTest, WritesReachTheFileAtOnceAndOtherObjectsSeeThem)
{
    TIniFile a(path);
    TIniFile b(path);
    ASSERT_TRUE(a.WriteInteger("Parameters", "parameter0idx", 5));
    ASSERT_TRUE(b.WriteBool("View", "Signal0", false));
    ASSERT_TRUE(a.WriteString("General", "savePath", "/tmp/s"));
    ASSERT_TRUE(b.WriteFloat("Plot", "lineWidth", 2.5));
    EXPECT_EQ(FileText(), "[Parameters]\r\nparameter0idx=5\r\n[View]\r\nSignal0=0\r\n"
                          "[General]\r\nsavePath=/tmp/s\r\n[Plot]\r\nlineWidth=2.5\r\n");
    EXPECT_EQ(TIniFile(path).ReadInteger("Parameters", "parameter0idx", 0), 5);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(IniFileTest, NewKeysJoinTheirSectionAndCommentsStay)
{
    WriteFile("; Vantoria settings\n[Plot]\nplotColorF = 255\n\n[Loop]\nunits=1\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Plot", "plotColorF", 0), 255); // blanks around '=' are trimmed
    ASSERT_TRUE(ini.WriteInteger("Plot", "plotColorV", 7));
    EXPECT_EQ(FileText(), "; Vantoria settings\r\n[Plot]\r\nplotColorF = 255\r\nplotColorV=7\r\n\r\n"
                          "[Loop]\r\nunits=1\r\n");
}

TEST_F(IniFileTest, ReadsIntegersInDecimalAndHex)
{
    WriteFile("[Plot]\na=42\nb=-17\nc=0x00FF00\nd=$C0C080\ne=0xFFFFFFFF\nf=12abc\ng=\nh=99999999999\ni=0x\nj=+3\n");
    const TIniFile ini(path);
    struct Case
    {
        const char* key;
        int expected;
    };
    const Case cases[] = {{"a", 42}, {"b", -17}, {"c", 0x00FF00}, {"d", 0xC0C080}, {"e", -1},
                          {"f", -5}, {"g", -5}, {"h", -5},      {"i", -5},       {"j", 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInteger("Plot", c.key, -5), c.expected) << c.key;
}

TEST_F(IniFileTest, BooleansAreWrittenAsOneAndZero)
{
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteBool("Config", "on", true));
    ASSERT_TRUE(ini.WriteBool("Config", "off", false));
    EXPECT_EQ(FileText(), "[Config]\r\non=1\r\noff=0\r\n");
    WriteFile("[Config]\r\nx=2\r\ny=true\r\n");
    EXPECT_TRUE(ini.ReadBool("Config", "x", false));
    EXPECT_FALSE(ini.ReadBool("Config", "y", false)); // not a number: the default
}

TEST_F(IniFileTest, FloatsAcceptEitherSeparator)
{
    WriteFile("[Plot]\na=0.85\nb=0,5\nc=abc\n");
    const TIniFile ini(path);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Plot", "a", 0), 0.85);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Plot", "b", 0), 0.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Plot", "c", 1.25), 1.25);
}

TEST_F(IniFileTest, ValuesAreStoredInWindows1252)
{
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("Comments", "Comment1", "Man\u00f6ver \u20ac"));
    EXPECT_EQ(FileText(), "[Comments]\r\nComment1=Man\xf6ver \x80\r\n");
    EXPECT_EQ(ini.ReadString("Comments", "Comment1", ""), "Man\u00f6ver \u20ac");
}

TEST_F(IniFileTest, ALineBreakInAValueCannotForgeAKey)
{
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("General", "savePath", "/a\r\nautoStart=1"));
    EXPECT_FALSE(ini.ValueExists("General", "autoStart"));
    EXPECT_EQ(ini.ReadString("General", "savePath", ""), "/a  autoStart=1");
}

TEST_F(IniFileTest, ExistsEraseAndDelete)
{
    WriteFile("[A]\nk=1\nm=\n[B]\nk=2\n");
    TIniFile ini(path);
    EXPECT_TRUE(ini.SectionExists("a"));
    EXPECT_TRUE(ini.ValueExists("A", "m"));
    EXPECT_EQ(ini.ReadString("A", "m", "default"), ""); // present but empty
    EXPECT_FALSE(ini.ValueExists("A", "x"));
    ASSERT_TRUE(ini.DeleteKey("A", "K"));
    ASSERT_TRUE(ini.EraseSection("b"));
    EXPECT_EQ(FileText(), "[A]\r\nm=\r\n");
}

TEST_F(IniFileTest, AFailedWriteIsReported)
{
    EXPECT_FALSE(TIniFile((dir / "missing" / "x.ini").string()).WriteInteger("A", "k", 2));
    // A folder in the file's place cannot be replaced.
    fs::create_directory(path);
    EXPECT_FALSE(TIniFile(path).WriteInteger("A", "k", 2));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}
