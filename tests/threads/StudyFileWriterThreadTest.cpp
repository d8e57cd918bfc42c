#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    writer.WaitWritten();

    for (int i = 0; i <= 20; ++i) {
        const std::string name = std::to_string(i) + ".vant";
        ASSERT_TRUE(files.Has(name));
        EXPECT_EQ(TestStudyReader(files[name].bytes).error, "") << name;
    }
}

// The disk stops answering in the middle of a recording: the reading thread goes on adding its
// samples, Stop on the GUI thread returns while the disk still does not answer, and once it answers
// the file holds every sample. Should anything wait for the disk, the guard thaws it after a while
// and the test fails instead of hanging.
TEST(StudyFileWriterThreads, TheReadingAndStopNeverWaitForADiskThatDoesNotAnswer)
{
    MemoryFolder files;
    FakeWriterSource source;
    FakeWriterStatus status;
    StudyData study;
    source.study = &study;
    StudyFileWriter::Timing timing;
    timing.stallAfter = std::chrono::milliseconds(500);
    StudyFileWriter writer(source, status, files.Creator(), timing);
    ASSERT_TRUE(writer.WriteStudyHeader("a.vant", "P"));
    MemoryDisk& disk = files["a.vant"];

    std::atomic<bool> stop{false};
    std::atomic<int> added{0};
    std::thread reader([&] {
        while (!stop.load()) {
            ++source.studyCount;
            writer.AddSampleToPack(1, 2, 3, 4, 5, 6, 7);
            ++source.processed;
            ++added;
            if (added % 64 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a hundred times as fast as a monitor
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return added.load() > 256 * 5; }));
    disk.Freeze();
    std::atomic<bool> thawedByGuard{false};
    std::thread guard([&] {
        if (!WaitUntil([&] { return stop.load(); }, 60)) {
            thawedByGuard = true;
            disk.Thaw();
        }
    });
    const int atFreeze = added.load();
    EXPECT_TRUE(WaitUntil([&] { return added.load() > atFreeze + 256 * 60; })) << "a minute of samples while frozen";
    EXPECT_TRUE(WaitUntil([&] { return !status.Told().empty(); }));
    stop = true;
    reader.join();
    writer.CloseStudyFile();
    EXPECT_TRUE(writer.IsWriting());
    EXPECT_FALSE(thawedByGuard.load());
    guard.join();
    disk.Thaw();
    writer.WaitWritten();

    // The frozen disk is told, and that it answers again with nothing lost. Before the freeze a
    // writer's thread that a busy machine kept from running for the stall time was told the same
    // way, as it should be; it lost nothing either.
    ASSERT_GE(status.told.size(), 2u);
    ASSERT_EQ(status.told.size() % 2, 0u);
    for (size_t i = 0; i < status.told.size(); i += 2) {
        EXPECT_EQ(status.told[i], "not answering a.vant");
        EXPECT_EQ(status.told[i + 1], "answers again a.vant lost 0");
    }
    const TestStudyReader r(disk.bytes);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.header.sampleCount, static_cast<uint32_t>(source.processed.load()));
    EXPECT_EQ(r.packs.size(), r.header.sampleCount / 64);
    for (size_t p = 0; p < r.packs.size(); ++p)
        ASSERT_EQ(r.packs[p].startSample, 1 + 64 * p);
}

} // namespace
