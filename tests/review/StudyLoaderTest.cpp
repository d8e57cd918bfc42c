#include "review/StudyLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "model/StudySignals.h"
#include "model/TDataBuffer.h"
#include "review/StudyMemory.h"
#include "tests/fixtures/LungStudyFile.h"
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

// A study that cannot be held whole is refused before anything is loaded, whichever its kind.
TEST(StudyLoader, AStudyThatDoesNotFitIsRefusedBeforeTheLoad)
{
    constexpr int kSamples = 64 * 40;
    const std::string base = ::testing::TempDir() + "vant_fit_" + std::to_string(::getpid());
    ASSERT_TRUE(WriteLungStudyFile(base + ".vant", kSamples));
    {
        std::ofstream text(base + ".txt", std::ios::binary);
        text << "Time\tFlow\tVolume\tPaw\t\r\n";
        for (int i = 0; i < kSamples; ++i)
            text << i / 256.0 << "\t1.5\t" << i << "\t10.0\t\r\n";
    }
    for (const char* ending : {".vant", ".txt"}) {
        SCOPED_TRACE(ending);
        const std::string path = base + ending;
        for (const uint64_t available : {uint64_t(0), uint64_t(1) << 40, uint64_t(1000000)}) {
            ReviewRig rig;
            rig.loader.availableMemory = [available] { return available; };
            rig.Load(path);
            const ReviewRig::Events seen = rig.Seen();
            EXPECT_EQ(seen.finished, 1);
            if (available != 1000000) {
                EXPECT_EQ(rig.pipeline.GetSampleCount(), kSamples);
                EXPECT_EQ(seen.message, "");
                continue;
            }
            EXPECT_EQ(rig.pipeline.GetSampleCount(), 0);
            EXPECT_TRUE(seen.progress.empty());
            EXPECT_EQ(seen.title, "Study too long");
            EXPECT_EQ(seen.message.rfind("The study \"" + path + "\" holds up to ", 0), 0u) << seen.message;
            EXPECT_NE(seen.message.find(" MB of memory, and 1 MB are available. It was not loaded: close other "
                                        "programs and open it again."),
                      std::string::npos)
                << seen.message;
        }
        std::remove(path.c_str());
    }
}

TEST(StudyLoader, WhatAStudyNeedsAgainstWhatTheProgramHolds)
{
    constexpr uint32_t kWhole = TDataBuffer::kWholeStudyCapacity;
    constexpr uint64_t kDay = 24ull * 3600 * 256;
    // A day of samples: nine channels and a few bytes a sample more.
    const uint64_t need = StudyMemory::BytesToHold(kWhole, kDay);
    EXPECT_GT(need, kDay * 36);
    EXPECT_LT(need, kDay * 48);
    EXPECT_EQ(StudyMemory::Refusal("a.vant", kDay, false, kWhole, need), "");
    EXPECT_EQ(StudyMemory::Refusal("a.vant", kDay, false, kWhole, 0), "");
    EXPECT_NE(StudyMemory::Refusal("a.vant", kDay, false, kWhole, need - 1), "");
    // What the channels can hold at all: the newest sample sits one place past the others.
    EXPECT_EQ(StudyMemory::Refusal("a.vant", kWhole - 2, false, kWhole, 0), "");
    EXPECT_EQ(StudyMemory::Refusal("a.vant", kWhole - 1, false, kWhole, 0),
              "The study \"a.vant\" holds 1073741823 samples (1165.1 h), more than the 1073741822 samples "
              "(1165.1 h) this program can hold. It was not loaded.");
    // A file holds whole packs of at least six channels.
    EXPECT_EQ(StudyMemory::SamplesInStudyFile(10), 0u);
    EXPECT_EQ(StudyMemory::SamplesInStudyFile(47 + 1595 * 3 + 1594), 3u * 64);
    // A text file's rows are at least "0 0 0 0" and a line end.
    EXPECT_EQ(StudyMemory::SamplesInTextFile(0), 1u);
    EXPECT_EQ(StudyMemory::SamplesInTextFile(7), 1u);
    EXPECT_EQ(StudyMemory::SamplesInTextFile(8 * 1000 + 7), 1001u);
}

// A text file of long rows is held by its rows, not by what its size could hold, whichever line
// ends it has: a study of more rows than there is room for is refused.
TEST(StudyLoader, ATextFileIsMeasuredByItsRows)
{
    constexpr int kRows = 64 * 40;
    for (const char* lineEnd : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? lineEnd[1] ? "CR LF" : "CR" : "LF");
        const std::string path = ::testing::TempDir() + "vant_rows_" + std::to_string(::getpid()) + ".txt";
        {
            std::ofstream text(path, std::ios::binary);
            text << "Time\tFlow\tVolume\tPaw\t" << lineEnd;
            for (int i = 0; i < kRows; ++i)
                text << i / 256.0 << "\t1.500000000000\t" << i << "\t10.00000000000000\t\t\t\t\t\t\t\t\t\t\t"
                     << lineEnd;
        }
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        const uint64_t bySize = StudyMemory::SamplesInTextFile(uint64_t(in.tellg()));
        ASSERT_GT(bySize, uint64_t(4 * kRows));
        // Room for twice the rows, and for half of them.
        for (const int room : {2 * kRows, kRows / 2}) {
            ReviewRig rig;
            const uint32_t capacity = rig.study.GetLiveSignals()->Capacity();
            const uint64_t available = StudyMemory::BytesToHold(capacity, uint64_t(room));
            ASSERT_LT(available, StudyMemory::BytesToHold(capacity, bySize));
            rig.loader.availableMemory = [available] { return available; };
            rig.Load(path);
            if (room > kRows) {
                EXPECT_EQ(rig.Seen().message, "");
                EXPECT_EQ(rig.pipeline.GetSampleCount(), kRows);
            } else {
                EXPECT_EQ(rig.Seen().message.rfind("The study \"" + path + "\" holds up to " +
                                                       std::to_string(kRows + 2) + " samples",
                                                   0),
                          0u)
                    << rig.Seen().message;
                EXPECT_EQ(rig.pipeline.GetSampleCount(), 0);
            }
        }
        std::remove(path.c_str());
    }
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
