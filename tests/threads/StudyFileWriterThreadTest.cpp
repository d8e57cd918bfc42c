#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/StudyFileWriter.h"
#include "model/StudyData.h"
#include "tests/fixtures/MemoryStudyFile.h"
#include "tests/fixtures/TestStudyReader.h"

namespace {

struct CountingSource : StudyFileWriter::Source
{
    std::atomic<int> studyCount{0};
    std::atomic<int> processed{0};
    StudyData* study = nullptr;
    int GetStudySampleCount() const override { return studyCount; }
    int GetProcessedSampleCount() const override { return processed; }
    int LastMessageValue(int) const override { return 0; }
    double GetFlowScale() const override { return 16; }
    double GetPressureScale() const override { return 16; }
    bool IsCapnographOpen() const override { return false; }
    StudyData* GetStudy() const override { return study; }
};

struct NoStatus : StudyFileWriter::Status
{
    void StudyFileWriteFailed(const std::string&) override {}
};

// Samples keep arriving on the reading thread while the GUI thread adds comments and stops and
// starts studies: every file closed must still read as whole packs.
TEST(StudyFileWriterThreads, StopAndCommentsWhileSamplesArrive)
{
    std::map<std::string, MemoryDisk> files;
    CountingSource source;
    NoStatus status;
    StudyData study;
    source.study = &study;
    StudyFileWriter writer(source, status, [&files](const std::string& name) -> std::unique_ptr<StudyFile> {
        return std::make_unique<MemoryStudyFile>(files[name]);
    });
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

    for (const auto& [name, disk] : files)
        EXPECT_EQ(TestStudyReader(disk.bytes).error, "") << name;
}

} // namespace
