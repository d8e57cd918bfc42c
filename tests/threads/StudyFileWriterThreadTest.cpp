#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/StudyFileWriter.h"
#include "model/StudyData.h"
#include "tests/fixtures/FakeStudyWriterParts.h"
#include "tests/fixtures/MemoryStudyFile.h"
#include "tests/fixtures/ScratchFolder.h"
#include "tests/fixtures/TestStudyReader.h"
#include "tests/fixtures/WaitUntil.h"

namespace {

// Samples keep arriving on the reading thread while the GUI thread adds comments and stops and
// starts studies: every file closed must still read as whole packs.
TEST(StudyFileWriterThreads, StopAndCommentsWhileSamplesArrive)
{
    MemoryFolder files;
    FakeWriterSource source;
    FakeWriterStatus status;
    StudyData study;
    source.study = &study;
    StudyFileWriter writer(source, status, files.Creator());
    ASSERT_TRUE(writer.WriteStudyHeader("0.vant", "P"));

    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            ++source.studyCount;
            writer.AddSampleToPack(1, 2, 3, 4, 5, 6, 7);
            ++source.processed;
        }
    });
    for (int i = 1; i <= 20; ++i) {
        writer.AppendStudyComment("c");
        while (source.processed.load() < i * 300)
            std::this_thread::yield();
        writer.CloseStudyFile();
        ASSERT_TRUE(writer.WriteStudyHeader(std::to_string(i) + ".vant", "P"));
    }
    stop = true;
    reader.join();
    writer.CloseStudyFile();

    for (int i = 0; i <= 20; ++i) {
        const std::string name = std::to_string(i) + ".vant";
        ASSERT_TRUE(files.Has(name));
        EXPECT_EQ(TestStudyReader(files[name].bytes).error, "") << name;
    }
}

// The folder of a long recording is removed while samples keep arriving on the reading thread: the
// copy into its new file goes along with the reading in bounded steps, and the reading goes on
// meanwhile; a second removal is met by Stop on the GUI thread, which finishes the copy itself.
TEST(StudyFileWriterThreads, ReadingGoesOnWhileARemovedStudyIsCopied)
{
    struct Told : StudyFileWriter::Status
    {
        FakeWriterSource* source = nullptr;
        std::atomic<int> removedAt{0};
        std::atomic<int> againAt{0};
        std::atomic<int> agains{0};
        void StudyFileWriteFailed(const std::string&) override {}
        void StudyFileRemoved(const std::string&) override { removedAt = source->studyCount.load(); }
        void StudyFileWrittenAgain(const std::string&, uint64_t, const std::string&) override
        {
            againAt = source->studyCount.load();
            ++agains;
        }
    };
    const ScratchFolder dir("vantcopy");
    ASSERT_TRUE(dir.Made());
    const std::filesystem::path folder = dir / "ward";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string name = (folder / "a.vant").string();
    FakeWriterSource source;
    StudyData study;
    source.study = &study;
    Told told;
    told.source = &source;
    StudyFileWriter writer(source, told);
    ASSERT_TRUE(writer.WriteStudyHeader(name, "P"));
    const auto add = [&] {
        ++source.studyCount;
        writer.AddSampleToPack(1, 2, 3, 4, 5, 6, 7);
        ++source.processed;
    };
    for (int i = 0; i < 256 * 60 * 20; ++i) // twenty minutes
        add();
    const uint64_t length = std::filesystem::file_size(name);

    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load())
            add();
    });
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WaitUntil([&] { return told.agains.load() == 1; }));
    EXPECT_GE(told.againAt - told.removedAt, static_cast<int>(length / RemovedStudyCopy::kStepBytes));

    std::filesystem::remove_all(folder);
    writer.CloseStudyFile();
    stop = true;
    reader.join();
    const uint32_t processed = static_cast<uint32_t>(source.processed.load());
    const TestStudyReader r(TestStudyReader::LoadFile(name));
    EXPECT_EQ(r.error, "");
    EXPECT_GE(r.header.sampleCount, 256u * 60 * 20);
    EXPECT_LE(r.header.sampleCount, processed);
    EXPECT_EQ(r.packs.size(), r.header.sampleCount / 64);
    for (size_t p = 0; p < r.packs.size(); ++p)
        ASSERT_EQ(r.packs[p].startSample, 1 + 64 * p);
}

} // namespace
