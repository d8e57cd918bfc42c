#include "review/StudyLoader.h"

#include <gtest/gtest.h>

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
