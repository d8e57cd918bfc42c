#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "Version.h"
#include "acquisition/StudyFileWriter.h"
#include "model/MeasurementParameter.h"
#include "model/MeasurementParametersTable.h"
#include "model/StudyData.h"
#include "model/StudyEventComment.h"
#include "model/StudyEventMeasurement.h"
#include "tests/fixtures/MemoryStudyFile.h"
#include "tests/fixtures/TestStudyReader.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

struct FakeSource : StudyFileWriter::Source
{
    int studyCount = 0;
    int processed = 0;
    int messages[36] = {};
    bool capnograph = false;
    StudyData* study = nullptr;

    int GetStudySampleCount() const override { return studyCount; }
    int GetProcessedSampleCount() const override { return processed; }
    int LastMessageValue(int id) const override { return messages[id]; }
    double GetFlowScale() const override { return 16; }
    double GetPressureScale() const override { return 16; }
    bool IsCapnographOpen() const override { return capnograph; }
    StudyData* GetStudy() const override { return study; }
};

struct FakeStatus : StudyFileWriter::Status
{
    std::vector<std::string> failures;
    void StudyFileWriteFailed(const std::string& name) override { failures.push_back(name); }
};

// Signals of study sample k (1-based), in device counts at scale 16.
int Flow(int k) { return 16 * k + k % 3; }
int Volume(int k) { return k - 50; }
int Paw(int k) { return -8 * k - 1; }
int Co2(int k) { return 7 * k; }
int Extra(int k) { return 1000 + k; }

int32_t Trunc(double v) { return static_cast<int32_t>(std::trunc(v)); }

struct Recording : ::testing::Test
{
    std::map<std::string, MemoryDisk> disks;
    FakeSource source;
    FakeStatus status;
    StudyData study;
    StudyFileWriter writer{source, status, [this](const std::string& name) -> std::unique_ptr<StudyFile> {
                               if (name.find("unwritable") != std::string::npos)
                                   return nullptr;
                               return std::make_unique<MemoryStudyFile>(disks[name]);
                           }};

    Recording() { source.study = &study; }

    // What Start does before samples flow.
    void Start(const std::string& name)
    {
        ASSERT_TRUE(writer.WriteStudyHeader(name, "Patient"));
        writer.ResetStudyPack();
        source.studyCount = 0;
        source.processed = 0;
    }
    // The per-frame pipeline's order: count, pack, then the breath analysis.
    void Samples(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int k = ++source.studyCount;
            writer.AddSampleToPack(Flow(k), Volume(k), Paw(k), k, -k, Co2(k), Extra(k));
            ++source.processed;
        }
    }
    TestStudyReader Read(const std::string& name)
    {
        TestStudyReader r(disks[name].bytes);
        EXPECT_EQ(r.error, "");
        return r;
    }
};

std::vector<std::pair<int, int>> Kinds(const TestStudyReader::PackImage& p)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& r : p.records)
        out.emplace_back(r.type, r.id);
    return out;
}

const std::vector<std::pair<int, int>> kChannels = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}};

std::vector<std::pair<int, int>> ChannelsAnd(std::vector<std::pair<int, int>> more)
{
    std::vector<std::pair<int, int>> out = kChannels;
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

TEST_F(Recording, HundredThirtySamplesGiveHeaderAndTwoPacks)
{
    Start("a.vant");
    Samples(130);
    writer.CloseStudyFile();
    EXPECT_FALSE(writer.IsStudyFileOpen());
    EXPECT_TRUE(disks["a.vant"].closed);

    const TestStudyReader r = Read("a.vant");
    EXPECT_EQ(r.header.marker, 0x6D);
    EXPECT_EQ(r.header.formatNumber, 1.5f);
    EXPECT_EQ(r.header.programVersion, static_cast<float>(VANT_VERSION_MAJOR * 65536 + VANT_VERSION_MINOR));
    EXPECT_EQ(r.header.serialNumber, 0.0f);
    for (uint8_t o : r.header.options)
        EXPECT_EQ(o, 0);
    EXPECT_EQ(r.header.sampleCount, 130u);

    const std::string table = study.GetParameterTable()->ToString();
    ASSERT_EQ(r.packs.size(), 2u);
    const auto& p0 = r.packs[0];
    EXPECT_EQ(p0.number, 0u);
    EXPECT_EQ(p0.startSample, 1u);
    EXPECT_EQ(p0.recordCount, 8u);
    EXPECT_EQ(Kinds(p0), ChannelsAnd({{5, 0}}));
    EXPECT_EQ(p0.totalLength, 17 + 7 * 263 + table.size() + 7);
    EXPECT_EQ(p0.bytes, p0.totalLength);
    const auto& tableRecord = p0.records[7];
    EXPECT_EQ(std::string(tableRecord.payload.begin(), tableRecord.payload.end()), table);

    const auto& p1 = r.packs[1];
    EXPECT_EQ(p1.number, 1u);
    EXPECT_EQ(p1.startSample, 65u);
    EXPECT_EQ(Kinds(p1), kChannels);
    EXPECT_EQ(p1.totalLength, 17u + 7 * 263);
    EXPECT_EQ(p1.bytes, p1.totalLength);
    EXPECT_EQ(disks["a.vant"].bytes.size(), 47 + p0.bytes + p1.bytes);

    for (size_t p = 0; p < 2; ++p) {
        const auto& recs = r.packs[p].records;
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(recs[i].length, 263u);
            EXPECT_EQ(recs[i].flag, 0);
        }
        for (int j = 0; j < 64; ++j) {
            const int k = static_cast<int>(p) * 64 + j + 1;
            EXPECT_EQ(recs[0].I32(j), Trunc(Flow(k) / 16.0 * 1000)) << k;
            EXPECT_EQ(recs[1].I32(j), Volume(k) * 1000) << k;
            EXPECT_EQ(recs[2].I32(j), Trunc(Paw(k) / 16.0 * 1000)) << k;
            EXPECT_EQ(recs[3].I32(j), Trunc(k / 16.0 * 1000)) << k;
            EXPECT_EQ(recs[4].I32(j), Trunc(-k / 16.0 * 1000)) << k;
            EXPECT_EQ(recs[5].I32(j), Co2(k) * 10) << k; // 7 x 29 = 203 is 2.03
        }
        EXPECT_EQ(recs[6].Text(), "");
        EXPECT_EQ(recs[6].I32(32), static_cast<int32_t>(p * 64)); // samples processed before the pack
    }
    EXPECT_EQ(r.packs[0].records[2].I32(0), -562); // -9 / 16 x 1000, truncated toward zero
    EXPECT_TRUE(status.failures.empty());
}

TEST_F(Recording, SecondRecordingStartsAgainAtPackZero)
{
    Start("a.vant");
    Samples(130);
    writer.CloseStudyFile();
    source.capnograph = true;
    Start("b.vant");
    Samples(70);
    writer.CloseStudyFile();

    const TestStudyReader r = Read("b.vant");
    EXPECT_EQ(r.header.options[0], 1);
    EXPECT_EQ(r.header.sampleCount, 70u);
    ASSERT_EQ(r.packs.size(), 1u);
    EXPECT_EQ(r.packs[0].number, 0u);
    EXPECT_EQ(r.packs[0].startSample, 1u);
    EXPECT_EQ(Kinds(r.packs[0]), ChannelsAnd({{5, 0}}));
    // The two samples left over from the first recording are gone.
    EXPECT_EQ(r.packs[0].records[0].I32(0), Trunc(Flow(1) / 16.0 * 1000));
}

TEST_F(Recording, AFullPackIsWrittenAtStopAnIncompleteOneIsNot)
{
    for (auto [samples, packs] : std::vector<std::pair<int, size_t>>{{63, 0}, {64, 1}, {127, 1}, {128, 2}, {129, 2}}) {
        const std::string name = std::to_string(samples) + ".vant";
        Start(name);
        Samples(samples);
        writer.CloseStudyFile();
        const TestStudyReader r = Read(name);
        EXPECT_EQ(r.packs.size(), packs) << samples;
        EXPECT_EQ(r.header.sampleCount, static_cast<uint32_t>(samples));
    }
}

TEST_F(Recording, CommentGoesWithTheNextPackCutTo127Characters)
{
    Start("a.vant");
    Samples(1);
    std::string text = "\xC3\xA9"; // é, one character of the code page
    for (int i = 0; i < 199; ++i)
        text += static_cast<char>('a' + i % 26);
    writer.AppendStudyComment(text);
    Samples(64 * 3);
    writer.CloseStudyFile();

    const TestStudyReader r = Read("a.vant");
    ASSERT_EQ(r.packs.size(), 3u);
    EXPECT_EQ(r.packs[0].records[6].Text(), "");
    const std::string stored = r.packs[1].records[6].Text();
    EXPECT_EQ(stored, (" \xE9" + text.substr(2)).substr(0, 127));
    EXPECT_EQ(r.packs[1].records[6].payload[127], 0);
    EXPECT_EQ(r.packs[1].records[6].I32(32), 64);
    EXPECT_EQ(r.packs[2].records[6].Text(), "");
}

TEST_F(Recording, OneEventPerPackNewestFirstAfterTheTablePack)
{
    const MeasurementParametersTable& table = *study.GetParameterTable();
    const MeasurementParameter wide(300, "W", "Wide", "", nullptr);
    Start("a.vant");
    Samples(10);
    study.AddEvent(std::make_unique<StudyEventMeasurement>(3, table.FindById(100), 3.5f));
    study.AddEvent(std::make_unique<StudyEventMeasurement>(4, &wide, -2.0f));
    study.AddEvent(std::make_unique<StudyEventComment>("note", 5)); // not a measurement: no record
    study.AddEvent(std::make_unique<StudyEventMeasurement>(6, table.FindById(1), 70.0f));
    Samples(64 * 5);
    writer.CloseStudyFile();

    const TestStudyReader r = Read("a.vant");
    ASSERT_EQ(r.packs.size(), 5u);
    EXPECT_EQ(Kinds(r.packs[0]), ChannelsAnd({{5, 0}}));
    EXPECT_EQ(Kinds(r.packs[1]), ChannelsAnd({{5, 1}}));
    EXPECT_EQ(r.packs[1].records[7].length, 11u);
    EXPECT_EQ(r.packs[1].records[7].F32(0), 70.0f);
    EXPECT_EQ(Kinds(r.packs[2]), kChannels);
    EXPECT_EQ(Kinds(r.packs[3]), ChannelsAnd({{5, 300 & 0xFF}}));
    EXPECT_EQ(r.packs[3].records[7].F32(0), -2.0f);
    EXPECT_EQ(Kinds(r.packs[4]), ChannelsAnd({{5, 100}}));
    EXPECT_EQ(r.packs[4].records[7].F32(0), 3.5f);
    EXPECT_EQ(r.packs[4].totalLength, 17u + 7 * 263 + 11);
    EXPECT_FALSE(study.HasEvents());
}

TEST_F(Recording, OximetryRecordsFromThePackAfterBitSevenIsSet)
{
    Start("a.vant");
    Samples(9);
    source.messages[31] = 5;
    source.messages[30] = 97;
    source.messages[32] = 6;
    source.messages[33] = 0x88;
    Samples(80); // up to sample 89
    study.AddEvent(std::make_unique<StudyEventMeasurement>(1, study.GetParameterTable()->FindById(100), 1.0f));
    Samples(10);
    source.messages[33] = 0x08; // oximeter gone at sample 100
    Samples(29 + 64);
    writer.CloseStudyFile();

    const TestStudyReader r = Read("a.vant");
    ASSERT_EQ(r.packs.size(), 3u);
    EXPECT_EQ(Kinds(r.packs[0]), ChannelsAnd({{5, 0}}));
    const auto& p1 = r.packs[1];
    ASSERT_EQ(Kinds(p1), ChannelsAnd({{4, 1}, {4, 2}}));
    EXPECT_EQ(p1.records[7].length, 23u);
    EXPECT_EQ(std::vector<int32_t>({p1.records[7].I32(0), p1.records[7].I32(1), p1.records[7].I32(2),
                                    p1.records[7].I32(3)}),
              (std::vector<int32_t>{5, 97, 6, 0x88}));
    EXPECT_EQ(p1.records[8].length, 263u);
    for (int j = 0; j < 64; ++j) {
        const int k = 65 + j;
        EXPECT_EQ(p1.records[8].I32(j), k < 100 ? Extra(k) : 0) << k;
    }
    EXPECT_EQ(Kinds(r.packs[2]), ChannelsAnd({{5, 100}}));
    EXPECT_EQ(r.packs[2].totalLength, 17u + 7 * 263 + 11);
}

TEST_F(Recording, FailedWriteIsReportedOnceAndTheFileStaysWholePacks)
{
    // Write 0 is the header; pack n is write n + 1.
    for (auto [failing, kept] : std::vector<std::pair<std::set<int>, std::vector<uint32_t>>>{
             {{2}, {0, 2, 3}}, {{4}, {0, 1, 2}}, {{2, 3}, {0, 3}}}) {
        const std::string name = "f" + std::to_string(*failing.begin()) + std::to_string(failing.size()) + ".vant";
        disks[name].failingWrites = failing;
        status.failures.clear();
        Start(name);
        Samples(64 * 4 + 1);
        writer.CloseStudyFile();

        EXPECT_EQ(status.failures, std::vector<std::string>{name});
        const TestStudyReader r = Read(name);
        std::vector<uint32_t> numbers;
        for (const auto& p : r.packs)
            numbers.push_back(p.number);
        EXPECT_EQ(numbers, kept) << name;
        EXPECT_EQ(r.header.sampleCount, 257u);
    }
}

TEST_F(Recording, FailedCloseIsReported)
{
    disks["a.vant"].failClose = true;
    Start("a.vant");
    Samples(3);
    writer.CloseStudyFile();
    EXPECT_EQ(status.failures, std::vector<std::string>{"a.vant"});
}

TEST_F(Recording, FileThatCannotBeCreatedLeavesTheRecordingRunningUnsaved)
{
    EXPECT_FALSE(writer.WriteStudyHeader("/unwritable/a.vant", "Patient"));
    disks["h.vant"].failingWrites = {0};
    EXPECT_FALSE(writer.WriteStudyHeader("h.vant", "Patient"));
    EXPECT_TRUE(disks["h.vant"].closed);
    EXPECT_FALSE(writer.IsStudyFileOpen());
    writer.ResetStudyPack();
    Samples(200);
    writer.CloseStudyFile();
    EXPECT_EQ(disks["h.vant"].writes, 1);
    EXPECT_TRUE(status.failures.empty());
}

// A new file reads back whole; an existing file of the study's name is left as it is.
TEST(StudyFileOnDisk, ANewFileReadsBackAndAnExistingOneIsNotTouched)
{
    const ScratchFolder dir("vantstudy");
    ASSERT_TRUE(dir.Made());
    const std::string name = (dir / "Patient 24_03_05-14_07_09.vant").string();

    FakeSource source;
    FakeStatus status;
    StudyData study;
    source.study = &study;
    StudyFileWriter writer(source, status);
    ASSERT_TRUE(writer.WriteStudyHeader(name, "Patient"));
    writer.ResetStudyPack();
    for (int k = 1; k <= 65; ++k) {
        source.studyCount = k;
        writer.AddSampleToPack(k, k, k, k, k, k, k);
        source.processed = k;
    }
    writer.CloseStudyFile();

    const TestStudyReader r(TestStudyReader::LoadFile(name));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.header.sampleCount, 65u);
    EXPECT_EQ(r.packs.size(), 1u);
    const std::vector<uint8_t> recorded = TestStudyReader::LoadFile(name);
    EXPECT_FALSE(writer.WriteStudyHeader(name, "Patient"));
    EXPECT_FALSE(writer.IsStudyFileOpen());
    EXPECT_EQ(TestStudyReader::LoadFile(name), recorded);
    EXPECT_FALSE(writer.WriteStudyHeader((dir / "missing" / "a.vant").string(), "Patient"));
    EXPECT_TRUE(status.failures.empty());
}

// A pipe of the study's name with nobody reading it: refused at once, the recording runs unsaved.
TEST(StudyFileOnDisk, PipeOfTheSameNameIsRefusedWithoutWaiting)
{
    const ScratchFolder dir("vantstudy");
    ASSERT_TRUE(dir.Made());
    const std::string name = (dir / "a.vant").string();
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    FakeSource source;
    FakeStatus status;
    StudyFileWriter writer(source, status);
    EXPECT_FALSE(writer.WriteStudyHeader(name, "Patient"));
    EXPECT_FALSE(writer.IsStudyFileOpen());
    EXPECT_TRUE(std::filesystem::is_fifo(name));
}

} // namespace
