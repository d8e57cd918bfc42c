/*
 * Checks how a patient name becomes part of a study file path. SafeFileNamePart replaces
 * characters that could lead out of the folder or hide the file. StudyBasePath joins the folder, a
 * slash, the cleaned name, a blank and the timestamp. MaxPatientNameBytes bounds the name so that
 * the base plus each ending can still be created; the last test creates each such file in a
 * temporary folder and removes it again.
 */
#include "app/StudyFileName.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

TEST(StudyFileName, PatientNameCannotLeaveTheFolder)
{
    struct Case
    {
        std::string name;
        std::string part;
    };
    // Only leading dots and every slash or NUL byte change: "../../etc/x" loses its first two dots
    // and its slashes, giving "___.._etc_x", while the inner ".." and "x..y." are kept as they
    // are.
    const Case cases[] = {
        {"Doe John", "Doe John"},
        {"a/b", "a_b"},
        {"..", "__"},
        {"../../etc/x", "___.._etc_x"},
        {".hidden.name", "_hidden.name"},
        {"x..y.", "x..y."},
        {std::string("a\0b", 3), "a_b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafeFileNamePart(c.name), c.part) << c.name;
}

TEST(StudyFileName, BasePathIsFolderSlashNameBlankTimestamp)
{
    EXPECT_EQ(StudyBasePath("/data/studies", "P01", "24_03_05-14_07_09"), "/data/studies/P01 24_03_05-14_07_09");
    // The cleaned part is what goes into the path, so "../up" becomes "___up" and stays inside
    // "/data".
    EXPECT_EQ(StudyBasePath("/data", "../up", "24_03_05-14_07_09"), "/data/___up 24_03_05-14_07_09");
}

// However long the patient name, the study file and the exports named after it can be created.
TEST(StudyFileName, ALongPatientNameIsCutSoTheFileCanBeCreated)
{
    char pattern[] = "/tmp/studynameXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string stamp = "24_03_05-14_07_09";
    // The bound depends on the stamp because the file name carries a blank and the stamp after the
    // name.
    const size_t most = MaxPatientNameBytes(stamp);
    struct Case
    {
        std::string name;
        size_t kept; // bytes of the name in the file name
    };
    std::string twoByte;
    while (twoByte.size() < 300)
        twoByte += "\u00e9"; // 2 bytes each
    // A name of exactly most bytes is kept whole and longer ones are cut to most. When the cut
    // would fall inside a two-byte character, the whole character is dropped, leaving most - 1
    // bytes.
    const Case cases[] = {
        {std::string(most, 'a'), most},
        {std::string(236, 'b'), most},
        {std::string(5000, 'c'), most},
        {std::string(most - 1, 'd') + "\u00e9", most - 1}, // the cut would split the character
        {twoByte, most / 2 * 2},
        {"..." + std::string(400, '/'), most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        const std::string base = StudyBasePath(folder, c.name, stamp);
        // The file name alone, after the folder and its slash.
        const std::string file = base.substr(folder.size() + 1);
        // The name bytes kept, one blank, then the stamp.
        EXPECT_EQ(file.size(), c.kept + 1 + stamp.size());
        EXPECT_EQ(file.substr(0, c.kept), SafeFileNamePart(c.name).substr(0, c.kept));
        EXPECT_EQ(file.substr(c.kept), " " + stamp);
        for (const char* ending : {".vant", " Parameters.txt", " Signals.txt"}) {
            const std::string path = base + ending;
            // O_EXCL makes each open create a new file; a failure, such as a name too long for the
            // file system, is printed with strerror.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            EXPECT_GE(fd, 0) << ending << ": " << std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            std::remove(path.c_str());
        }
    }
    ::rmdir(folder.c_str());
}
