// What the user is told of a study file that is none, or that the load could not go through.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "acquisition/StudySpan.h"
#include "tests/fixtures/FileContents.h"
#include "tests/fixtures/ReviewRig.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tests/fixtures/TestStudyReader.h"
#include "tests/review/StudyImage.h"

// Every file that is not a study file gets the one invalid-file text, followed by what is wrong
// with it. A pipe is opened without waiting for a writer.
TEST(StudyFileMessages, NotAStudyFileIsToldWithItsReason)
{
    StudyImage notMarked(0x4D);
    notMarked.AddChannelPack(0);
    StudyImage badFirstPack;
    badFirstPack.AddPack(StudyImage::Channels(0, 0, 0, 0, 0, 0), 0x71);
    const auto file = [](const std::vector<uint8_t>& bytes) { return [bytes] { return WriteTempFile(bytes); }; };
    const auto special = [](const char* name, int (*make)(const char*, mode_t)) {
        return [name, make] {
            const std::string path = ::testing::TempDir() + "vant_" + std::to_string(::getpid()) + "_" + name;
            std::remove(path.c_str());
            EXPECT_EQ(make(path.c_str(), 0700), 0) << path;
            return path;
        };
    };
    const struct
    {
        const char* name;
        std::function<std::string()> make;
        const char* reason;
    } cases[] = {
        {"directory", special("folder.vant", ::mkdir), "is not a regular file"},
        {"pipe", special("pipe.vant", ::mkfifo), "is not a regular file"},
        {"empty", file({}), "is empty"},
        {"zeros", file(std::vector<uint8_t>(64 * 1024, 0)), "has no study header at its start"},
        {"other first byte", file(notMarked.bytes), "has no study header at its start"},
        {"short header", file(std::vector<uint8_t>(20, 0x6D)), "is shorter than a study header"},
        {"no pack after the header", file(badFirstPack.bytes), "holds no pack after its study header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        ReviewRig rig;
        const ReviewRig::Events seen = rig.LoadAndRemove(path);
        EXPECT_EQ(seen.invalid, 1);
        EXPECT_EQ(seen.finished, 0);
        EXPECT_EQ(seen.message, "Please select a valid VANT file.\r\nThe file \"" + path + "\" " + c.reason + ".");
        EXPECT_EQ(seen.title, "Invalid VANT file");
        EXPECT_EQ(rig.pipeline.GetSampleCount(), 0);
    }
}

// A recorded study damaged in the middle: the header's count of the samples recorded goes past the
// damage, and those samples may well be in the file. They are told as not loaded because of it.
TEST(StudyFileMessages, TheSamplesPastTheDamageAreToldAsNotLoaded)
{
    const std::string path = ::testing::TempDir() + "damaged_study_" + std::to_string(::getpid()) + ".vant";
    ASSERT_TRUE(RecordSimulatedStudy(path, 60, "", -1));
    const std::string text = FileContents(path);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    std::remove(path.c_str());
    const TestStudyReader recorded(bytes);
    ASSERT_GT(recorded.packs.size(), 20u);
    size_t damageAt = 47;
    for (size_t p = 0; p < 10; ++p)
        damageAt += recorded.packs[p].bytes;
    bytes[damageAt] = 0; // the eleventh pack's marker

    ReviewRig rig;
    const ReviewRig::Events seen = rig.LoadAndRemove(WriteTempFile(bytes));
    EXPECT_EQ(rig.pipeline.GetSampleCount(), 10 * 64);
    EXPECT_EQ(seen.title, "Damaged VANT file");
    EXPECT_EQ(seen.message, "The study file is damaged at byte " + std::to_string(damageAt) +
                                ": a pack does not begin with its marker. The samples before it were loaded.\r\n" +
                                StudySpanText(recorded.header.sampleCount - 10 * 64) +
                                " of the recording were not loaded because of the damage.");
}
