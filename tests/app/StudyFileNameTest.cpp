#include "app/StudyFileName.h"

#include <gtest/gtest.h>
#include <string>

TEST(StudyFileName, PatientNameCannotLeaveTheFolder)
{
    struct Case
    {
        std::string name;
        std::string part;
    };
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
    EXPECT_EQ(StudyBasePath("/data", "../up", "24_03_05-14_07_09"), "/data/___up 24_03_05-14_07_09");
}
