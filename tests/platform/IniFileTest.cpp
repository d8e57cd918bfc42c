/*
 * Checks the settings-file reader and writer against real files in a temporary folder for each
 * test. Each TIniFile reads the file as it stands and each write reaches disk at once, so two
 * objects on one path see each other's changes. A write that changes something replaces the file,
 * giving it a new inode, and leaves no temporary file. Unchanged values, read-only files, pipes
 * and folders leave the path as it was. Values are stored in Windows-1252, or in UTF-8 when that
 * would not round-trip, on CR LF lines.
 */
#include "platform/IniFile.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/fixtures/ProcessIo.h"

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder name carries the process id and the test name, so separate runs and tests
        // never share files; anything left from an earlier run is removed first.
        dir = fs::temp_directory_path() / ("inifile-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.ini").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void WriteFile(const std::string& bytes)
    {
        // Writes the bytes as given, with no line-end translation, so a test controls every byte
        // the reader sees.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string FileText() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ino_t Inode() const
    {
        struct stat st{};
        // lstat does not follow a link, so this is the inode of the path itself, or 0 when it
        // cannot be examined. A changed inode shows the file was replaced rather than rewritten in
        // place.
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    fs::path dir;
    std::string path;
};

} // namespace

TEST_F(IniFileTest, MissingFileGivesDefaults)
{
    // Reading a missing file returns every default and does not create the file.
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
    // The write finds the existing key whatever its case and keeps the file's own spelling of the
    // section and key names.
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
    // Sections appear in the order they were first written, and each write by either object lands
    // on top of what the other wrote.
    EXPECT_EQ(FileText(), "[Parameters]\r\nparameter0idx=5\r\n[View]\r\nSignal0=0\r\n"
                          "[General]\r\nsavePath=/tmp/s\r\n[Plot]\r\nlineWidth=2.5\r\n");
    // A new object reads back the value another object wrote.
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
    // The leading comment and the blank line survive. The new key goes after the last key of its
    // section, before the blank line, and every line end becomes CR LF.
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
    // Hex takes a 0x or $ prefix, and 0xFFFFFFFF wraps to -1. Trailing junk, an empty value, a
    // number past the int range and a bare 0x give the default -5, while a leading + is accepted.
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
    // The file was rewritten under the open object, and the read sees the new content. Any nonzero
    // integer reads as true.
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
    // ö and € are held on disk as single code-page bytes and come back as UTF-8.
    EXPECT_EQ(FileText(), "[Comments]\r\nComment1=Man\xf6ver \x80\r\n");
    EXPECT_EQ(ini.ReadString("Comments", "Comment1", ""), "Man\u00f6ver \u20ac");
}

TEST_F(IniFileTest, ALineBreakInAValueCannotForgeAKey)
{
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteString("General", "savePath", "/a\r\nautoStart=1"));
    EXPECT_FALSE(ini.ValueExists("General", "autoStart"));
    // The CR and the LF each become a space, which keeps the value on one line so no autoStart key
    // appears.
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
    // Key and section names match whatever their case, and erasing B removes its header together
    // with its key.
    ASSERT_TRUE(ini.DeleteKey("A", "K"));
    ASSERT_TRUE(ini.EraseSection("b"));
    EXPECT_EQ(FileText(), "[A]\r\nm=\r\n");
}

TEST_F(IniFileTest, AFailedWriteIsReported)
{
    // A file in a folder that does not exist cannot be written, and the call returns false.
    EXPECT_FALSE(TIniFile((dir / "missing" / "x.ini").string()).WriteInteger("A", "k", 2));
    // A folder in the file's place cannot be replaced.
    fs::create_directory(path);
    EXPECT_FALSE(TIniFile(path).WriteInteger("A", "k", 2));
    // Only the folder made at the file's path remains, so the failed write left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A file made read-only is left as it is, though the folder would let it be replaced, and for root
// too: its mode bits for this user decide. Reads still see it.
TEST_F(IniFileTest, AReadOnlyFileIsNotReplaced)
{
    // Changing a file's owner needs root, so the cases for another user's file run only as root.
    const bool root = ::geteuid() == 0;
    struct Case
    {
        const char* name;
        mode_t mode;
        bool othersFile; // owned by another user and group: only root can make one
        bool written;
    };
    const Case cases[] = {
        {"0444", 0444, false, false},
        {"0400", 0400, false, false},
        {"writable by the group only", 0464, false, false},
        {"0644", 0644, false, true},
        {"another's, 0664", 0664, true, false},
        {"another's, 0666", 0666, true, true},
    };
    const std::string before = "[View]\r\nSignal3=0\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.othersFile && !root)
            continue;
        fs::remove(path);
        WriteFile(before);
        if (c.othersFile) {
            // Gives the file to a user and group other than the test's, so only the permission
            // bits for others apply.
            ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // Kept so that a refused write can be shown to have left the very same file and not a
        // copy.
        const ino_t inode = Inode();
        TIniFile ini(path);
        // Both calls get the same outcome, decided by whether this user may write the file under
        // its mode bits.
        EXPECT_EQ(ini.WriteInteger("Config", "CO2unit", 1), c.written);
        EXPECT_EQ(ini.DeleteKey("View", "Signal3"), c.written);
        EXPECT_EQ(FileText() == before, !c.written);
        if (!c.written) {
            EXPECT_EQ(Inode(), inode);
        }
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mode stays as it was set, whether or not the file was replaced.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        // Reads see the file as it stands, so after a refused write they still give the old
        // content.
        EXPECT_EQ(ini.ReadInteger("Config", "CO2unit", 0), c.written ? 1 : 0);
        EXPECT_EQ(ini.ValueExists("View", "Signal3"), !c.written);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1); // no temporary left
    }

    // Through a link, the target's mode decides.
    fs::remove(path);
    const fs::path target = dir / "target.ini";
    std::ofstream(target, std::ios::binary) << before;
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    fs::create_symlink(target, path);
    // The link's target is read-only, so the write fails and the link is not swapped for a plain
    // file.
    EXPECT_FALSE(TIniFile(path).WriteInteger("Config", "CO2unit", 1));
    EXPECT_EQ(FileText(), before);
    EXPECT_TRUE(fs::is_symlink(path));
}

// The mode is the file's as it is at each write: another program may make it read-only, or writable
// again, while the same settings stay open.
TEST_F(IniFileTest, AFileMadeReadOnlyWhileOpenIsLeftFromThenOn)
{
    WriteFile("[View]\r\nSignal3=0\r\n");
    TIniFile ini(path);
    ASSERT_TRUE(ini.WriteInteger("Config", "CO2unit", 1));
    const std::string written = FileText();
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const ino_t inode = Inode();
    // The write is refused once the file turns read-only, with its content and inode unchanged,
    // and it succeeds again once the file is writable.
    EXPECT_FALSE(ini.WriteInteger("Config", "CO2unit", 2));
    EXPECT_EQ(FileText(), written);
    EXPECT_EQ(Inode(), inode);
    EXPECT_EQ(ini.ReadInteger("Config", "CO2unit", 0), 1); // what the file holds
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_TRUE(ini.WriteInteger("Config", "CO2unit", 2));
    EXPECT_EQ(ini.ReadInteger("Config", "CO2unit", 0), 2);
}

TEST_F(IniFileTest, EveryKindOfLineEndIsReadAndWhatIsNotChangedStays)
{
    struct Case
    {
        const char* name;
        std::string before;
        std::string after; // once Config/CO2unit is set to 2
    };
    const Case cases[] = {
        {"CR LF", "[Config]\r\nautoStart=1\r\n[View]\r\nSignal3=0\r\n",
         "[Config]\r\nautoStart=1\r\nCO2unit=2\r\n[View]\r\nSignal3=0\r\n"},
        {"LF", "[Config]\nautoStart=1\n[View]\nSignal3=0", "[Config]\r\nautoStart=1\r\nCO2unit=2\r\n[View]\r\nSignal3=0\r\n"},
        {"CR", "[Config]\rautoStart=1\r\r[View]\rSignal3=0\r",
         "[Config]\r\nautoStart=1\r\nCO2unit=2\r\n\r\n[View]\r\nSignal3=0\r\n"},
        {"mixed", "[Config]\rautoStart=1\n[View]\r\nSignal3=0\n", "[Config]\r\nautoStart=1\r\nCO2unit=2\r\n[View]\r\nSignal3=0\r\n"},
        {"comment after a section name", "[Config] ; set by the installer\r\nautoStart=1\r\n[View]\t;strips\r\nSignal3=0\r\n",
         "[Config] ; set by the installer\r\nautoStart=1\r\nCO2unit=2\r\n[View]\t;strips\r\nSignal3=0\r\n"},
        {"bytes the code page leaves unassigned", "[Config]\r\nautoStart=1\r\nnote=\x81\x8D\x8F\r\n[View]\r\nSignal3=0\r\n",
         "[Config]\r\nautoStart=1\r\nnote=\x81\x8D\x8F\r\nCO2unit=2\r\n[View]\r\nSignal3=0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.before);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("Config", "autoStart", 0), 1);
        EXPECT_FALSE(ini.ReadBool("View", "Signal3", true));
        ASSERT_TRUE(ini.WriteInteger("Config", "CO2unit", 2));
        EXPECT_EQ(FileText(), c.after);
        // A fresh object reads the rewritten file the same way.
        EXPECT_FALSE(TIniFile(path).ReadBool("View", "Signal3", true));
    }
}

TEST_F(IniFileTest, WritingTheValueAKeyHoldsLeavesTheFileUntouched)
{
    const std::string text = "; hand-edited\n[View]\nSignal0=0\nSignal3 = 1\n[General]\nsavePath=/data\n";
    WriteFile(text);
    const ino_t before = Inode();
    TIniFile ini(path);
    // What every start of the acquisition program writes.
    ASSERT_TRUE(ini.WriteBool("View", "Signal0", false));
    ASSERT_TRUE(ini.WriteBool("view", "SIGNAL3", true));
    // The value is compared with its blanks trimmed, so " /data" with blanks matches the stored
    // /data and causes no write.
    ASSERT_TRUE(ini.WriteString("General", "savePath", " /data "));
    EXPECT_EQ(Inode(), before);
    EXPECT_EQ(FileText(), text);
    // A change is written.
    ASSERT_TRUE(ini.WriteBool("View", "Signal0", true));
    // A real change replaces the file, and only then is the hand-edited LF text rewritten with CR
    // LF.
    EXPECT_NE(Inode(), before);
    EXPECT_EQ(FileText(), "; hand-edited\r\n[View]\r\nSignal0=1\r\nSignal3 = 1\r\n[General]\r\nsavePath=/data\r\n");
}

TEST_F(IniFileTest, TextTheCodePageCannotHoldSurvivesTheRoundTrip)
{
    struct Case
    {
        std::string value; // UTF-8
        std::string line;  // as the file holds it
    };
    // Each value goes to a fresh file and is read back by another object. It is stored in
    // Windows-1252 when the page holds every character and its bytes cannot be taken for UTF-8,
    // and in UTF-8 otherwise.
    const Case cases[] = {
        {"/data/\u00c9tudes \u20ac", "savePath=/data/\xc9tudes \x80"},            // the code page holds it
        {"/data/\u60a3\u8005 \u00e9", "savePath=/data/\u60a3\u8005 \u00e9"},       // it does not: UTF-8
        {"/home/\u0141\u00f3d\u017a", "savePath=/home/\u0141\u00f3d\u017a"},
        // The code page holds it, but its bytes C3 A9 would read back as UTF-8.
        {"\u00c3\u00a9", "savePath=\u00c3\u00a9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        fs::remove(path);
        ASSERT_TRUE(TIniFile(path).WriteString("General", "savePath", c.value));
        EXPECT_EQ(FileText(), "[General]\r\n" + c.line + "\r\n");
        EXPECT_EQ(TIniFile(path).ReadString("General", "savePath", ""), c.value);
    }
    // A file of the code page reads as before, also next to a line in UTF-8.
    WriteFile("[General]\r\nsavePath=/data/\xc9tudes\r\nlast=/tmp/\u60a3\r\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("General", "savePath", ""), "/data/\u00c9tudes");
    EXPECT_EQ(ini.ReadString("General", "last", ""), "/tmp/\u60a3");
}

TEST_F(IniFileTest, APipeInTheFilesPlaceNeitherBlocksNorIsReplaced)
{
    // An ordinary open of a FIFO for reading blocks until a writer appears. The work therefore
    // runs on another thread so that a hang can be caught.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto use = std::async(std::launch::async, [this] {
        TIniFile ini(path);
        const bool readDefaults = ini.ReadInteger("Config", "autoStart", 7) == 7 && !ini.SectionExists("Config");
        const bool wrote = ini.WriteInteger("Config", "autoStart", 1);
        return readDefaults && !wrote;
    });
    // If the thread is still waiting after 30 seconds, opening the FIFO for writing without
    // blocking releases a reader stuck in open, so the thread can end before the test fails.
    if (use.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Set the reader free before failing.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        use.wait();
        FAIL() << "reading the settings blocked on a pipe";
    }
    EXPECT_TRUE(use.get());
    struct stat st{};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    // The path is still the FIFO and was not replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(IniFileTest, WritesGoThroughASymbolicLinkToItsTarget)
{
    fs::create_directories(dir / "real" / "deeper");
    struct Case
    {
        const char* name;
        fs::path linkTo;
        fs::path target;
    };
    // A relative link resolves from the link's own folder, a chain of links is followed to its
    // end, and a link to a file not yet there creates that file.
    const Case cases[] = {
        {"relative", "real/settings.ini", dir / "real" / "settings.ini"},
        {"absolute", dir / "real" / "abs.ini", dir / "real" / "abs.ini"},
        {"through a second link", "real/hop", dir / "real" / "deeper" / "end.ini"},
        {"to a file not yet there", "real/new.ini", dir / "real" / "new.ini"},
    };
    fs::create_symlink("deeper/end.ini", dir / "real" / "hop");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        // Every target except new.ini exists beforehand, holding one section.
        if (c.target.filename() != "new.ini")
            std::ofstream(c.target, std::ios::binary) << "[View]\r\nSignal3=0\r\n";
        fs::create_symlink(c.linkTo, path);
        TIniFile ini(path);
        // The write changes the target and leaves the link in place.
        ASSERT_TRUE(ini.WriteInteger("Config", "CO2unit", 1));
        EXPECT_TRUE(fs::is_symlink(path));
        std::ifstream in(c.target, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("CO2unit=1"), std::string::npos) << text;
        EXPECT_EQ(ini.ReadInteger("Config", "CO2unit", 0), 1);
    }
}

TEST_F(IniFileTest, AFileIsParsedOnceAndAgainOnlyWhenItChanged)
{
    // A 4 MiB value makes any re-read of the file show clearly in the process's read count.
    const std::string longLine(4 << 20, 'x');
    WriteFile("[Comments]\r\nComment1=" + longLine + "\r\n[Config]\r\nautoStart=1\r\n");
    // Written at some earlier time: a file changed just now is looked at again.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const TIniFile a(path);
    TIniFile b(path);
    // This first read parses the file; the 50 rounds that follow must not read it again.
    ASSERT_EQ(a.ReadInteger("Config", "autoStart", 0), 1);
    const std::optional<uint64_t> before = BytesReadByProcess();
    if (!before)
        GTEST_SKIP() << "the kernel keeps no read count";
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(a.ReadInteger("Config", "autoStart", 0), 1);
        EXPECT_EQ(b.ReadString("Comments", "Comment1", "").size(), longLine.size());
    }
    // Not read once more, let alone once per call.
    EXPECT_LT(*BytesReadByProcess() - *before, longLine.size() / 2);

    // Another object's write and an edit by another program are both seen.
    ASSERT_TRUE(b.WriteInteger("Config", "autoStart", 0));
    // a sees b's write without being told of it.
    EXPECT_EQ(a.ReadInteger("Config", "autoStart", 1), 0);
    {
        // Another program truncates and rewrites the file. a then reads the new value, and b finds
        // Comments gone and gets its default.
        std::ofstream edit(path, std::ios::binary | std::ios::trunc);
        edit << "[Config]\nautoStart=2\n";
    }
    EXPECT_EQ(a.ReadInteger("Config", "autoStart", 0), 2);
    EXPECT_EQ(b.ReadString("Comments", "Comment1", "gone"), "gone");
    fs::remove(path);
    // Once the file is removed, reads give defaults rather than the values parsed before.
    EXPECT_EQ(a.ReadInteger("Config", "autoStart", 5), 5);
}
