#include "review/StudyLoader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/ReviewRig.h"

TEST(StudyLoader, StudyFilesAreToldFromTextFilesByTheirEnding)
{
    using Kind = StudyLoader::FileKind;
    const std::pair<const char*, Kind> cases[] = {
        {"/data/a.vant", Kind::Binary}, {"/data/A.VANT", Kind::Text}, {"/data/a.Vant", Kind::Text},
        {"/data/a.txt", Kind::Text},    {"/data/vant", Kind::Binary},   {"/data/a.vant.txt", Kind::Text},
        {"ant", Kind::Text},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(StudyLoader::KindOfName(name), kind) << name;
}

// A study file that cannot be opened is no invalid study: the message says what kept it, and names
// it; the user then chooses another file, as after an invalid one.
TEST(StudyLoader, AStudyFileThatCannotBeOpenedIsNamedWithWhy)
{
    const std::string longName = ::testing::TempDir() + std::string(5000, 'p') + ".vant";
    struct Case
    {
        std::string path;
        std::string message;
        std::string title;
    };
    const Case cases[] = {
        {::testing::TempDir() + "no_such_study.vant",
         "The study file \"" + ::testing::TempDir() + "no_such_study.vant\" was not found.", "Study file not found"},
        {"/nonexistent/folder/p01.vant", "The study file \"/nonexistent/folder/p01.vant\" was not found.",
         "Study file not found"},
        {longName, "The study file \"" + longName + "\" could not be opened: File name too long.", "Invalid VANT file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 60));
        ReviewRig rig;
        rig.Load(c.path);
        EXPECT_EQ(rig.Seen().invalid, 1);
        EXPECT_EQ(rig.Seen().finished, 0);
        EXPECT_EQ(rig.Seen().message, c.message);
        EXPECT_EQ(rig.Seen().title, c.title);
        EXPECT_EQ(rig.pipeline.GetSampleCount(), 0);
    }
}
