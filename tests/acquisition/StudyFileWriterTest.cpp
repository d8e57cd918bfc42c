#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "Version.h"
#include "acquisition/PosixStudyFile.h"
#include "acquisition/StudyFileBeside.h"
#include "acquisition/StudyFileWriter.h"
#include "model/MeasurementParameter.h"
#include "model/MeasurementParametersTable.h"
#include "model/StudyData.h"
#include "model/StudyEventComment.h"
#include "model/StudyEventMeasurement.h"
#include "tests/fixtures/FakeStudyWriterParts.h"
#include "tests/fixtures/MemoryStudyFile.h"
#include "tests/fixtures/TestStudyReader.h"
#include "tests/fixtures/ScratchFolder.h"
#include "tests/fixtures/WaitUntil.h"

// The system's flock, or a refusal while a test asks for one (the lock of a file that another
// program holds already).
static std::atomic<bool> refuseLocks{false};
extern "C" int flock(int fd, int operation)
{
    if (refuseLocks.load()) {
        errno = EWOULDBLOCK;
        return -1;
    }
    static const auto system = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
    return system(fd, operation);
}

namespace {

// Signals of study sample k (1-based), in device counts at scale 16.
int Flow(int k) { return 16 * k + k % 3; }
int Volume(int k) { return k - 50; }
int Paw(int k) { return -8 * k - 1; }
int Co2(int k) { return 7 * k; }
int Extra(int k) { return 1000 + k; }

int32_t Trunc(double v) { return static_cast<int32_t>(std::trunc(v)); }

// A second of packs.
constexpr int kPacksPerSecond = 256 / 64;
constexpr int kMinute = 60 * 256;

// A held study looks for room on its disk at every tick: in the tests, at once.
StudyFileWriter::Timing Quick()
{
    StudyFileWriter::Timing t;
    t.heldTick = std::chrono::milliseconds(1);
    t.stallAfter = std::chrono::milliseconds(1000);
    t.watchEvery = std::chrono::milliseconds(10);
    return t;
}

struct Recording : ::testing::Test
{
    MemoryFolder disks;
    FakeWriterSource source;
    FakeWriterStatus status;
    StudyData study;
    StudyFileWriter writer{source, status, disks.Creator(), Quick()};

    Recording() { source.study = &study; }

    // What Start does before samples flow.
    void Start(const std::string& name)
    {
        ASSERT_TRUE(writer.WriteStudyHeader(name, "Patient"));
        writer.ResetStudyPack();
        source.studyCount = 0;
        source.processed = 0;
        writer.WaitWritten();
    }
    // The per-frame pipeline's order: count, pack, then the breath analysis. Returns once the
    // writer's thread has written what they made.
    void Samples(int n)
    {
        // A minute at a time, as a disk that keeps up takes them: faster than that, packs would
        // wait longer than a disk that answers lets them.
        for (; n > 0; n -= std::min(n, kMinute)) {
            Feed(std::min(n, kMinute));
            writer.WaitWritten();
        }
    }
    // The samples alone, as the reading thread hands them over.
    void Feed(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int k = ++source.studyCount;
            writer.AddSampleToPack(Flow(k), Volume(k), Paw(k), k, -k, Co2(k), Extra(k));
            ++source.processed;
        }
    }
    void Stop()
    {
        writer.CloseStudyFile();
        writer.WaitWritten();
    }
    // The same samples recorded without trouble: what a troubled recording must come to.
    std::vector<uint8_t> Undisturbed(int samples)
    {
        Start("undisturbed.vant");
        Samples(samples);
        Stop();
        return disks["undisturbed.vant"].bytes;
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
    Stop();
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
    Stop();
    source.capnograph = true;
    Start("b.vant");
    Samples(70);
    Stop();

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
        Stop();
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
    Stop();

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
    Stop();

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
    Stop();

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

// Writes that fail are tried again with every new pack and at the close; once they go through,
// the file is what it would have been, and the failure and its end are told once each.
TEST_F(Recording, FailedWritesAreKeptAndWrittenOnceTheyGoThrough)
{
    // Write 0 is the header; pack n is write n + 1 while nothing fails.
    const std::vector<uint8_t> undisturbed = Undisturbed(64 * 4 + 1);
    for (const std::set<int>& failing : std::vector<std::set<int>>{{2}, {4}, {2, 3}, {1, 2, 3, 4}}) {
        // Appended piece by piece: GCC 12 at -O3 takes a literal put before a temporary string for
        // an overlapping copy (a false -Wrestrict).
        std::string name = "f";
        name += std::to_string(*failing.begin()) + std::to_string(failing.size()) + ".vant";
        disks[name].failingWrites = failing;
        status.failures.clear();
        Start(name);
        Samples(64 * 4 + 1);
        Stop();

        EXPECT_EQ(status.told, (std::vector<std::string>{"failed " + name, "again " + name + " lost 0"}));
        EXPECT_EQ(disks[name].bytes, undisturbed) << name;
    }
}

// A disk that stays full longer than the kept packs last: the oldest are given up, the newest
// written once there is room, and the start samples of the packs show the gap.
TEST_F(Recording, PacksBeyondWhatIsKeptAreGivenUpOldestFirst)
{
    constexpr size_t kKept = StudyFileWriter::kMaxUnwrittenPacks;
    static_assert(kKept * 64 >= 3 * 60 * 256, "a few minutes at least");
    constexpr size_t kFailed = kKept + 5;
    Start("full.vant");
    Samples(64 * 2);
    disks["full.vant"].full = true;
    Samples(64 * kFailed);
    disks["full.vant"].full = false;
    Samples(64 + 1); // the pack that completes here finds room
    Stop();

    EXPECT_EQ(status.told, (std::vector<std::string>{"failed full.vant", "again full.vant lost 384"}));
    const TestStudyReader r = Read("full.vant");
    // Packs 1 to kFailed failed and 6 of them were given up; 2 more came after.
    ASSERT_EQ(r.packs.size(), 1 + kFailed - 6 + 2);
    EXPECT_EQ(r.packs[1].number, 7u);
    EXPECT_EQ(r.packs[1].startSample, 1u + 64 * 7);
    for (size_t p = 2; p < r.packs.size(); ++p)
        EXPECT_EQ(r.packs[p].startSample, r.packs[p - 1].startSample + 64);
}

// Stopped while the disk is still full: the close tries once more and tells what is missing.
TEST_F(Recording, StopWhileWritesFailTellsWhatIsMissing)
{
    Start("stop.vant");
    Samples(64 * 3);
    disks["stop.vant"].full = true;
    Samples(64 * 2 + 1);
    Stop();
    EXPECT_EQ(status.told, (std::vector<std::string>{"failed stop.vant", "incomplete stop.vant lost 192"}));
    EXPECT_FALSE(writer.IsStudyFileOpen());
    const TestStudyReader r = Read("stop.vant");
    EXPECT_EQ(r.packs.size(), 2u);
}

// The file loses its name during the recording (its folder removed): told within a second of packs,
// it goes on into the nameless file and, once the folder can be made again, is written again from
// it whole under its name. Stopped before that, the study is held and written as soon as it can be.
TEST_F(Recording, RemovedFileIsToldAndWrittenAgainWhole)
{
    const int kSamples = 64 * 30 + 1;
    const std::vector<uint8_t> undisturbed = Undisturbed(kSamples);
    for (bool folderBack : {true, false}) {
        SCOPED_TRACE(folderBack);
        const std::string name = folderBack ? "back.vant" : "gone.vant";
        SCOPED_TRACE(name);
        Start(name);
        Samples(64 * 5 + 10);
        MemoryDisk& nameless = disks[name];
        disks.Remove(name);
        disks.unreachable = true;
        const int createsBefore = disks.creates;
        Samples(64 * kPacksPerSecond);
        EXPECT_EQ(status.told, std::vector<std::string>{"removed " + name});
        Samples(64 * 12);
        EXPECT_GT(disks.creates - createsBefore, 1);
        EXPECT_FALSE(disks.Has(name));
        disks.unreachable = !folderBack;
        Samples(kSamples - source.studyCount);
        Stop();
        if (folderBack) {
            EXPECT_EQ(status.told, (std::vector<std::string>{"removed " + name, "again " + name + " lost 0"}));
            ASSERT_TRUE(disks.Has(name));
            EXPECT_EQ(disks[name].bytes, undisturbed);
            EXPECT_TRUE(nameless.closed);
            EXPECT_TRUE(disks[name].closed);
        } else {
            EXPECT_EQ(status.told, (std::vector<std::string>{"removed " + name, "held " + name}));
            EXPECT_FALSE(disks.Has(name));
            EXPECT_TRUE(writer.IsWriting()) << "held until its folder can be made again";
            disks.unreachable = false;
            ASSERT_TRUE(WaitUntil([&] { return !writer.IsWriting(); }));
            EXPECT_EQ(status.Told().back(), "held written " + name);
            EXPECT_EQ(disks[name].bytes, undisturbed);
            EXPECT_TRUE(nameless.closed);
        }
        disks.unreachable = false;
    }
}

// Packs follow on from number 0 and sample 1, as in any study.
void ExpectAStudyOfItsOwn(const TestStudyReader& r)
{
    ASSERT_EQ(r.error, "");
    for (size_t p = 0; p < r.packs.size(); ++p) {
        ASSERT_EQ(r.packs[p].number, p);
        ASSERT_EQ(r.packs[p].startSample, 1 + 64 * p);
        ASSERT_EQ(r.packs[p].records[6].I32(32), static_cast<int32_t>(64 * p)) << "samples processed before it";
    }
}

// Another program empties the file while it is recorded (": > file"). Nothing more goes into it;
// the recording goes on in a new file beside it that is a study of its own: the header again, then
// the packs from the first one that did not reach the cut file, counted from 0, the first with the
// parameter table. A file that already has that name is left alone.
TEST_F(Recording, CutFileIsNotWrittenAgainAndTheStudyGoesOnInANewOne)
{
    for (const bool nameTaken : {false, true}) {
        SCOPED_TRACE(nameTaken);
        const std::string name = nameTaken ? "taken.vant" : "cut.vant";
        const std::string stem = nameTaken ? "taken" : "cut";
        const std::string after = stem + " (after cut).vant";
        const std::string newName = nameTaken ? stem + " (after cut) (2).vant" : after;
        if (nameTaken)
            disks.Place(after, {'o', 't', 'h', 'e', 'r'});
        Start(name);
        Samples(64 * 10 + 5);
        disks[name].bytes.clear();
        Samples(64 * 6);
        // Told at the first pack that would have gone into it.
        EXPECT_EQ(status.told, std::vector<std::string>{"cut " + name + " into " + newName + " from 641"});
        Samples(3);
        Stop();

        EXPECT_TRUE(disks[name].bytes.empty());
        EXPECT_TRUE(disks[name].closed);
        if (nameTaken) {
            EXPECT_EQ(disks[after].bytes, (std::vector<uint8_t>{'o', 't', 'h', 'e', 'r'}));
        }
        EXPECT_EQ(status.told.back(), "closed after cut " + name + " in " + newName + " from 641 lost 0");
        const TestStudyReader r = Read(newName);
        ExpectAStudyOfItsOwn(r);
        // 64 x 10 + 5 + 64 x 6 + 3 samples, of which the first 640 went into the cut file.
        EXPECT_EQ(r.header.sampleCount, 64u * 6 + 8);
        ASSERT_EQ(r.packs.size(), 6u);
        EXPECT_EQ(Kinds(r.packs[0]), ChannelsAnd({{5, 0}}));
        EXPECT_EQ(Kinds(r.packs[1]), kChannels);
        for (size_t p = 0; p < r.packs.size(); ++p)
            for (int j = 0; j < 64; ++j) {
                const int k = 641 + static_cast<int>(p) * 64 + j;
                ASSERT_EQ(r.packs[p].records[0].I32(j), Trunc(Flow(k) / 16.0 * 1000)) << k;
            }
    }
}

// No new file can be made when the cut is found: the packs are kept, as when the disk is full,
// and go into the new file once it can be made; the user is told both times.
TEST_F(Recording, CutFileWhoseNewFileCannotBeMadeAtOnceKeepsThePacks)
{
    Start("c.vant");
    Samples(64 * 3 + 1);
    disks["c.vant"].bytes.resize(100);
    disks.unreachable = true;
    Samples(64 * 2);
    EXPECT_EQ(status.told, std::vector<std::string>{"cut c.vant into nothing yet from 193"});
    disks.unreachable = false;
    Samples(64 * 2);
    EXPECT_EQ(status.told.size(), 1u) << "tried again a second after the first try";
    Samples(64 * 3);
    EXPECT_EQ(status.told, (std::vector<std::string>{"cut c.vant into nothing yet from 193",
                                                     "cut c.vant into c (after cut).vant from 193"}));
    Stop();
    EXPECT_EQ(disks["c.vant"].bytes.size(), 100u);
    const TestStudyReader r = Read("c (after cut).vant");
    ExpectAStudyOfItsOwn(r);
    EXPECT_EQ(r.packs.size(), 7u);
    EXPECT_EQ(r.header.sampleCount, 64u * 7 + 1);
}

// A removed hour-long study is copied on the writer's thread while the samples keep coming: the
// reading hands over its packs as ever, and every one of them is in the copy when it takes the
// file's place.
TEST_F(Recording, CopyOfARemovedHourLongStudyHoldsThePacksThatCameMeanwhile)
{
    constexpr int kHour = 256 * 3600;
    Start("hour.vant");
    Samples(kHour);
    MemoryDisk& nameless = disks["hour.vant"];
    ASSERT_GT(nameless.bytes.size(), 25u << 20);
    disks.Remove("hour.vant");
    // The first pack tells the removal; the copy begins a second later, while packs come.
    Samples(64 * (kPacksPerSecond + 2));
    Feed(64 * 20);
    Stop();
    EXPECT_EQ(status.told, (std::vector<std::string>{"removed hour.vant", "again hour.vant lost 0"}));
    const TestStudyReader r = Read("hour.vant");
    ExpectAStudyOfItsOwn(r);
    EXPECT_EQ(r.packs.size(), static_cast<size_t>(source.processed / 64));
    EXPECT_EQ(r.header.sampleCount, static_cast<uint32_t>(source.processed));
    EXPECT_TRUE(nameless.closed);
}

// A new file that cannot be made is tried again after a second, then after twice as long each
// time, up to a minute; the recording's packs go on into the nameless file meanwhile.
TEST_F(Recording, NewFileIsTriedAgainLessOftenUpToOnceAMinute)
{
    // Told in packs the nameless file has taken when each new file is tried.
    std::vector<int> triedAtPack;
    const MemoryDisk* watched = nullptr;
    StudyFileWriter backingOff{source, status, [&](const std::string& name, bool makeFolder, int& error) {
                                   if (watched)
                                       triedAtPack.push_back(static_cast<int>(watched->written.size()) - 1);
                                   return disks.Creator()(name, makeFolder, error);
                               }};
    ASSERT_TRUE(backingOff.WriteStudyHeader("w.vant", "Patient"));
    triedAtPack.clear();
    backingOff.ResetStudyPack();
    const auto samples = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const int k = ++source.studyCount;
            backingOff.AddSampleToPack(Flow(k), Volume(k), Paw(k), k, -k, Co2(k), Extra(k));
            ++source.processed;
        }
    };
    samples(64 * 2 + 1);
    backingOff.WaitWritten();
    MemoryDisk& nameless = disks["w.vant"];
    watched = &nameless;
    disks.Remove("w.vant");
    disks.unreachable = true;
    samples(64 * 1000);
    backingOff.WaitWritten();
    std::vector<int> gaps;
    for (size_t i = 1; i < triedAtPack.size(); ++i)
        gaps.push_back(triedAtPack[i] - triedAtPack[i - 1]);
    // The first try a second after the removal was noticed, then after twice as long each time.
    ASSERT_FALSE(triedAtPack.empty());
    EXPECT_EQ(triedAtPack[0], 3 + kPacksPerSecond);
    EXPECT_EQ(gaps, (std::vector<int>{8, 16, 32, 64, 128, 240, 240, 240}));
    EXPECT_EQ(nameless.written.size(), 1u + 1002) << "the header and every pack";
    disks.unreachable = false;
    backingOff.CloseStudyFile();
    backingOff.WaitWritten();
    EXPECT_EQ(Read("w.vant").packs.size(), 1002u);
}

// Without room on the disk for a second copy, none is begun (it would fill the disk and fail);
// packs keep going into the nameless file. Once there is room, the copy is made. A copy that fails
// on the way is discarded and tried again later.
TEST_F(Recording, RemovedStudyIsCopiedOnlyWhenTheDiskHasRoomForIt)
{
    const std::vector<uint8_t> undisturbed = Undisturbed(64 * 50 + 1);
    Start("r.vant");
    Samples(64 * 10 + 1);
    MemoryDisk& nameless = disks["r.vant"];
    nameless.freeBytes = nameless.bytes.size() + 64 * 20; // the study, not what comes while it is copied
    disks.Remove("r.vant");
    const int createsBefore = disks.creates;
    Samples(64 * 10);
    EXPECT_EQ(disks.creates, createsBefore);
    EXPECT_FALSE(disks.Has("r.vant"));
    EXPECT_EQ(nameless.written.size(), 1u + 20);

    nameless.freeBytes = std::numeric_limits<uint64_t>::max();
    disks["r.vant"].full = true;
    Samples(64 * 8);
    EXPECT_GT(disks.creates, createsBefore);
    EXPECT_FALSE(disks.Has("r.vant")) << "half a copy is no study";
    Samples(64 * 22);
    Stop();
    EXPECT_EQ(status.told, (std::vector<std::string>{"removed r.vant", "again r.vant lost 0"}));
    EXPECT_EQ(disks["r.vant"].bytes, undisturbed);
}

// The room a copy needs is the study and what arrives while it is copied, nothing more: a disk
// that holds just that gets it; a disk that lacks a byte of it waits, also past Stop, until the
// room is there.
TEST_F(Recording, RemovedStudyIsCopiedAsSoonAsTheDiskHoldsItAndWhatComesMeanwhile)
{
    constexpr uint64_t kPackBytes = 17 + 7 * 263;
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room);
        const std::string name = room ? "room.vant" : "later.vant";
        Start(name);
        Samples(64 * 2000 + 1); // about 3.7 MB
        MemoryDisk& nameless = disks[name];
        nameless.freeBytes = 0;
        disks.Remove(name);
        Samples(64 * (kPacksPerSecond + 2));
        EXPECT_EQ(status.told, std::vector<std::string>{"removed " + name});
        const uint64_t needed = RemovedStudyCopy::RoomNeeded(nameless.bytes.size(), kPackBytes);
        EXPECT_LT(needed, nameless.bytes.size() + (64u << 10));
        nameless.freeBytes = needed - (room ? 0 : 1);
        Stop();
        if (room) {
            EXPECT_EQ(status.told, (std::vector<std::string>{"removed " + name, "again " + name + " lost 0"}));
        } else {
            EXPECT_EQ(status.told, (std::vector<std::string>{"removed " + name, "held " + name}));
            EXPECT_EQ(status.roomNeeded, needed);
            nameless.freeBytes = needed;
            ASSERT_TRUE(WaitUntil([&] { return !writer.IsWriting(); }));
            EXPECT_EQ(status.Told().back(), "held written " + name);
        }
        const TestStudyReader r = Read(name);
        ExpectAStudyOfItsOwn(r);
        EXPECT_EQ(r.header.sampleCount, static_cast<uint32_t>(source.processed));
    }
}

// Another file has taken the name of a removed study: the study is written again beside it, as
// "name (2).vant", also when that is found only at Stop, and the user is told; the other file stays.
TEST_F(Recording, RemovedStudyWhoseNameIsTakenGoesBesideIt)
{
    const std::vector<uint8_t> undisturbed = Undisturbed(64 * 8 + 1);
    for (const bool atStop : {false, true}) {
        SCOPED_TRACE(atStop);
        const std::string name = atStop ? "s.vant" : "t.vant";
        const std::string beside = atStop ? "s (2).vant" : "t (2).vant";
        Start(name);
        Samples(64 * 4 + 1);
        disks.Remove(name);
        disks.Place(name, {'x'});
        if (!atStop)
            Samples(64 * 4);
        Stop();
        EXPECT_EQ(status.told,
                  (std::vector<std::string>{"removed " + name, "again " + name + " lost 0 as " + beside}));
        EXPECT_EQ(disks[name].bytes, std::vector<uint8_t>{'x'});
        if (atStop) {
            const TestStudyReader r = Read(beside);
            ExpectAStudyOfItsOwn(r);
            EXPECT_EQ(r.packs.size(), 4u);
            EXPECT_EQ(r.header.sampleCount, 64u * 4 + 1);
        } else {
            EXPECT_EQ(disks[beside].bytes, undisturbed);
        }
    }
}

// The name of a file beside the study takes the addition before the extension; a name that would
// then pass the system's limit is shortened before the addition, never inside a character.
TEST(StudyFileBeside, NameTakesTheAdditionAndIsShortenedToTheSystemsLimit)
{
    const std::string e = "\u00e9"; // 2 bytes
    struct Case
    {
        std::string path;
        std::string addition;
        std::string beside;
    };
    const Case cases[] = {
        {"ward/a.vant", " (2)", "ward/a (2).vant"},
        {"ward.old/a", " (2)", "ward.old/a (2)"}, // the folder's dot is no extension
        {"a.b.vant", " (after cut)", "a.b (after cut).vant"},
        {"ward/" + std::string(NAME_MAX - 5, 'a') + ".vant", " (2)",
         "ward/" + std::string(NAME_MAX - 9, 'a') + " (2).vant"},
        {"ward/" + std::string(NAME_MAX - 13, 'b') + " (after cut).vant", " (2)",
         "ward/" + std::string(NAME_MAX - 13, 'b') + " (af (2).vant"},
        {std::string(NAME_MAX - 10, 'c') + e + "dddd.vant", " (2)", std::string(NAME_MAX - 10, 'c') + " (2).vant"},
        {"ward/" + std::string(NAME_MAX - 9, 'f') + e + ".vant", " (2)",
         "ward/" + std::string(NAME_MAX - 9, 'f') + " (2).vant"}, // the cut falls just after a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string beside = NameBeside(c.path, c.addition);
        EXPECT_EQ(beside, c.beside);
        EXPECT_LE(beside.size() - (beside.rfind('/') + 1), static_cast<size_t>(NAME_MAX));
    }
}

TEST_F(Recording, HeaderThatCannotBeWrittenGivesTheReason)
{
    disks["full.vant"].full = true;
    int error = 0;
    EXPECT_FALSE(writer.WriteStudyHeader("full.vant", "Patient", &error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_FALSE(writer.WriteStudyHeader("unwritable.vant", "Patient", &error));
    EXPECT_EQ(error, EACCES);
}

// Another file has the study's name at Start: it is left as it is, the study goes beside it as
// "name (2).vant" and the user is told. With every name beside taken too, it runs unsaved.
TEST_F(Recording, AStudyWhoseNameIsTakenAtStartGoesBesideIt)
{
    disks.Place("there.vant", {'x'});
    Start("there.vant");
    EXPECT_EQ(status.told, std::vector<std::string>{"beside there.vant as there (2).vant"});
    Samples(64 * 2 + 1);
    Stop();
    EXPECT_EQ(disks["there.vant"].bytes, std::vector<uint8_t>{'x'});
    const TestStudyReader r = Read("there (2).vant");
    ExpectAStudyOfItsOwn(r);
    EXPECT_EQ(r.packs.size(), 2u);

    disks.Place("full.vant", {'x'});
    for (int n = 2; n <= kNamesBeside; ++n)
        disks.Place("full (" + std::to_string(n) + ").vant", {'x'});
    int error = 0;
    EXPECT_FALSE(writer.WriteStudyHeader("full.vant", "Patient", &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_FALSE(writer.IsStudyFileOpen());
}

TEST_F(Recording, FailedCloseIsReported)
{
    disks["a.vant"].failClose = true;
    Start("a.vant");
    Samples(3);
    Stop();
    EXPECT_EQ(status.failures, std::vector<std::string>{"a.vant"});
}

TEST_F(Recording, FileThatCannotBeCreatedLeavesTheRecordingRunningUnsaved)
{
    EXPECT_FALSE(writer.WriteStudyHeader("/unwritable/a.vant", "Patient"));
    disks["h.vant"].failingWrites = {0};
    EXPECT_FALSE(writer.WriteStudyHeader("h.vant", "Patient"));
    EXPECT_TRUE(disks["h.vant"].closed);
    EXPECT_TRUE(disks["h.vant"].discarded);
    EXPECT_FALSE(writer.IsStudyFileOpen());
    writer.ResetStudyPack();
    Samples(200);
    Stop();
    EXPECT_EQ(disks["h.vant"].writes, 1);
    EXPECT_TRUE(status.failures.empty());
}

// Another program writes into the file while it is recorded: it copies another study over it (the
// file shorter, or longer, than what was written), appends to it, or puts bytes of the same length
// in place of the last pack. Each is a change the writer did not make: nothing more goes into the
// file, the other program's bytes stay as they are, and the recording goes on beside it.
TEST_F(Recording, AFileAnotherProgramWroteToIsLeftAsItIsAndTheStudyGoesOnBesideIt)
{
    struct Case
    {
        const char* name;
        StudyFile::Fate how;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    const Case cases[] = {
        {"copied over, shorter", StudyFile::Fate::Cut, [](std::vector<uint8_t>& b) { b.assign(3000, 'o'); }},
        {"copied over, longer", StudyFile::Fate::Changed, [](std::vector<uint8_t>& b) { b.assign(b.size() + 5000, 'o'); }},
        {"appended to", StudyFile::Fate::Changed, [](std::vector<uint8_t>& b) { b.insert(b.end(), 300, 'a'); }},
        {"last pack written over", StudyFile::Fate::Changed,
         [](std::vector<uint8_t>& b) { std::fill(b.end() - 100, b.end(), 'w'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".vant";
        Start(name);
        Samples(64 * 8 + 5);
        c.change(disks[name].bytes);
        const std::vector<uint8_t> theirs = disks[name].bytes;
        Samples(64 * 4);
        const std::string after = std::string(c.name) + " (after cut).vant";
        EXPECT_EQ(status.told, std::vector<std::string>{std::string(c.how == StudyFile::Fate::Cut ? "cut " : "changed ") +
                                                        name + " into " + after + " from 513"});
        Stop();
        EXPECT_EQ(disks[name].bytes, theirs);
        const TestStudyReader r = Read(after);
        ExpectAStudyOfItsOwn(r);
        EXPECT_EQ(r.packs.size(), 4u);
        EXPECT_EQ(r.packs[0].records[0].I32(0), Trunc(Flow(513) / 16.0 * 1000));
    }
}

// A cut found only when the study stops, with nothing of it left to write: told once, as what it
// is; no new file is promised and none is made.
TEST_F(Recording, ACutFoundAtStopIsToldAsItIs)
{
    Start("c.vant");
    Samples(64 * 3 + 10);
    disks["c.vant"].bytes.resize(100);
    Stop();
    EXPECT_EQ(status.told, std::vector<std::string>{"cut before stop c.vant"});
    EXPECT_FALSE(disks.Has("c (after cut).vant"));
    EXPECT_EQ(disks["c.vant"].bytes.size(), 100u);
}

// After a cut, a write into the new file that fails, and a close of it that fails, are each told
// at once, and so is the end of the failure.
TEST_F(Recording, FailuresAfterACutAreToldAtOnce)
{
    Start("c.vant");
    Samples(64 * 3 + 1);
    disks["c.vant"].bytes.clear();
    MemoryDisk& after = disks["c (after cut).vant"];
    after.failingWrites = {2}; // the header, the first pack, then the second pack fails
    after.failClose = true;
    Samples(64 * 3);
    EXPECT_EQ(status.told, (std::vector<std::string>{"cut c.vant into c (after cut).vant from 193",
                                                     "failed c (after cut).vant", "again c (after cut).vant lost 0"}));
    Stop();
    EXPECT_EQ(status.told.size(), 5u);
    EXPECT_EQ(status.told[3], "failed c (after cut).vant");
    EXPECT_EQ(status.told[4], "closed after cut c.vant in c (after cut).vant from 193 lost 0");
}

// A disk that stops answering (frozen, asleep, a stalled share): the reading hands its packs over
// and goes on, the user is told while the disk does not answer, Stop returns at once, and once
// the disk answers everything held is written: the file is what it would have been.
TEST_F(Recording, ADiskThatStopsAnsweringCostsNoSample)
{
    const std::vector<uint8_t> undisturbed = Undisturbed(64 * 80 + 1);
    Start("frozen.vant");
    Samples(64 * 10);
    MemoryDisk& disk = disks["frozen.vant"];
    disk.Freeze();
    Feed(64 * 60); // a quarter of a minute of packs while the disk keeps the first of them
    ASSERT_TRUE(WaitUntil([&] { return !status.Told().empty(); }));
    EXPECT_EQ(status.Told(), std::vector<std::string>{"not answering frozen.vant"});
    Feed(64 * 10 + 1);
    writer.CloseStudyFile();
    EXPECT_FALSE(writer.IsStudyFileOpen());
    EXPECT_TRUE(writer.IsWriting());
    const StudyFileWriter::Backlog held = writer.WhatIsHeld();
    EXPECT_EQ(held.notAnswering, "frozen.vant");
    EXPECT_GE(held.heldPacks, 69u);
    EXPECT_TRUE(disk.Waited());
    disk.Thaw();
    writer.WaitWritten();
    EXPECT_FALSE(writer.IsWriting());
    EXPECT_EQ(status.told, (std::vector<std::string>{"not answering frozen.vant", "answers again frozen.vant lost 0"}));
    EXPECT_GE(status.heldSamples, 64u * 69);
    EXPECT_EQ(disk.bytes, undisturbed);
}

// A disk that does not answer for longer than the packs held last: the oldest held are given up,
// the study gets a gap where they were, and the user is told how much was lost.
TEST_F(Recording, PacksHeldBeyondWhatIsKeptForADiskThatDoesNotAnswerAreToldAsLost)
{
    constexpr size_t kHeld = StudyFileWriter::kMaxHeldPacks;
    static_assert(kHeld * 64 >= 5 * 60 * 256, "minutes at least");
    Start("long.vant");
    Samples(64 * 3);
    MemoryDisk& disk = disks["long.vant"];
    disk.Freeze();
    Feed(64); // pack 2, which the writer's thread is on when the disk stops
    ASSERT_TRUE(WaitUntil([&] { return disk.Waited(); }));
    Feed(64 * (kHeld + 10)); // packs 3 to kHeld + 12: ten more than are held
    ASSERT_TRUE(WaitUntil([&] { return !status.Told().empty(); }));
    disk.Thaw();
    writer.WaitWritten();
    Samples(64);
    Stop();
    EXPECT_EQ(status.told, (std::vector<std::string>{"not answering long.vant", "answers again long.vant lost 640"}));
    const TestStudyReader r = Read("long.vant");
    EXPECT_EQ(r.error, "");
    ASSERT_GT(r.packs.size(), 4u);
    EXPECT_EQ(r.packs[2].number, 2u);
    EXPECT_EQ(r.packs[3].number, 13u) << "the gap, where the given-up packs were";
    EXPECT_EQ(r.packs.back().number, kHeld + 14);
}

// A writer of files on disk, fed samples whose every channel holds the study sample number.
struct OnDisk
{
    FakeWriterSource source;
    FakeWriterStatus status;
    StudyData study;
    StudyFileWriter writer{source, status};

    OnDisk() { source.study = &study; }
    void Samples(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int k = ++source.studyCount;
            writer.AddSampleToPack(k, k, k, k, k, k, k);
            source.processed = k;
        }
        writer.WaitWritten();
    }
    void Stop()
    {
        writer.CloseStudyFile();
        writer.WaitWritten();
    }
};

// A new file reads back whole; an existing file of the study's name is left as it is.
TEST(StudyFileOnDisk, ANewFileReadsBackAndAnExistingOneIsNotTouched)
{
    const ScratchFolder dir("vantstudy");
    ASSERT_TRUE(dir.Made());
    const std::string name = (dir / "Patient 24_03_05-14_07_09.vant").string();

    OnDisk d;
    StudyFileWriter& writer = d.writer;
    ASSERT_TRUE(writer.WriteStudyHeader(name, "Patient"));
    writer.ResetStudyPack();
    d.Samples(65);
    d.Stop();

    const TestStudyReader r(TestStudyReader::LoadFile(name));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.header.sampleCount, 65u);
    EXPECT_EQ(r.packs.size(), 1u);
    const std::vector<uint8_t> recorded = TestStudyReader::LoadFile(name);
    ASSERT_TRUE(writer.WriteStudyHeader(name, "Patient"));
    d.Stop();
    EXPECT_EQ(TestStudyReader::LoadFile(name), recorded);
    EXPECT_TRUE(std::filesystem::exists(NameBeside(name, " (2)")));
    EXPECT_FALSE(writer.WriteStudyHeader((dir / "missing" / "a.vant").string(), "Patient"));
    EXPECT_TRUE(d.status.failures.empty());
}

// The study's folder removed with everything in it while it is recorded: the writer notices, makes
// the folder again and writes the whole study into a new file of its name.
TEST(StudyFileOnDisk, RemovedFolderIsMadeAgainWithTheWholeStudy)
{
    const ScratchFolder dir("vantstudy");
    ASSERT_TRUE(dir.Made());
    const std::filesystem::path folder = dir / "ward";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string name = (folder / "a.vant").string();

    OnDisk d;
    ASSERT_TRUE(d.writer.WriteStudyHeader(name, "Patient"));
    d.writer.ResetStudyPack();
    d.Samples(64 * 3);
    std::filesystem::remove_all(folder);
    d.Samples(64 * (kPacksPerSecond + 2) + 1);
    EXPECT_EQ(d.status.told, (std::vector<std::string>{"removed " + name, "again " + name + " lost 0"}));
    d.Stop();

    const TestStudyReader r(TestStudyReader::LoadFile(name));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.header.sampleCount, static_cast<uint32_t>(d.source.processed));
    ASSERT_EQ(r.packs.size(), static_cast<size_t>(d.source.processed / 64));
    for (size_t p = 0; p < r.packs.size(); ++p)
        EXPECT_EQ(r.packs[p].startSample, 1 + 64 * p);
}

// Another program empties the study file on disk (": > file"): it stays as that program left it,
// and a study of its own beside it holds the recording from the cut on.
TEST(StudyFileOnDisk, CutFileIsLeftAloneAndTheRecordingGoesOnBesideIt)
{
    const ScratchFolder dir("vantstudy");
    ASSERT_TRUE(dir.Made());
    const std::string name = (dir / "Patient 24_03_05-14_07_09.vant").string();
    OnDisk d;
    ASSERT_TRUE(d.writer.WriteStudyHeader(name, "Patient"));
    d.writer.ResetStudyPack();
    d.Samples(64 * 8 + 1);
    std::filesystem::resize_file(name, 0);
    d.Samples(64 * 12);
    d.Stop();

    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    const std::string after = (dir / "Patient 24_03_05-14_07_09 (after cut).vant").string();
    const TestStudyReader r(TestStudyReader::LoadFile(after));
    EXPECT_EQ(r.error, "");
    ASSERT_EQ(r.packs.size(), 12u);
    EXPECT_EQ(r.header.sampleCount, 64u * 12 + 1);
    for (size_t p = 0; p < r.packs.size(); ++p) {
        EXPECT_EQ(r.packs[p].number, p);
        EXPECT_EQ(r.packs[p].startSample, 1 + 64 * p);
        EXPECT_EQ(r.packs[p].records[0].I32(0), Trunc((64 * 8 + 1 + 64 * p) / 16.0 * 1000)) << "recording sample";
    }
}

// A removed study whose name another file has taken by the Stop is written beside that file.
TEST(StudyFileOnDisk, RemovedStudyWhoseNameIsTakenIsWrittenBesideIt)
{
    const ScratchFolder dir("vantstudy");
    ASSERT_TRUE(dir.Made());
    const std::string name = (dir / "a.vant").string();
    OnDisk d;
    ASSERT_TRUE(d.writer.WriteStudyHeader(name, "Patient"));
    d.writer.ResetStudyPack();
    d.Samples(64 * 5 + 1);
    std::filesystem::remove(name);
    std::ofstream(name) << "someone else's";
    d.Stop();

    std::ifstream in(name);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "someone else's");
    const TestStudyReader r(TestStudyReader::LoadFile((dir / "a (2).vant").string()));
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.packs.size(), 5u);
    EXPECT_EQ(r.header.sampleCount, 64u * 5 + 1);
    EXPECT_EQ(d.status.told, (std::vector<std::string>{"removed " + name, "again " + name + " lost 0 as " +
                                                                               (dir / "a (2).vant").string()}));
}

// A discarded file leaves its folder as it was, even when another file has taken its name since.
TEST(StudyFileOnDisk, DiscardedFileLeavesNothingButWhatIsNotItsOwn)
{
    const ScratchFolder dir("vantstudy");
    ASSERT_TRUE(dir.Made());
    const std::string name = (dir / "a.vant").string();
    int error = 0;
    std::unique_ptr<StudyFile> file = PosixStudyFile::Create(name, false, error);
    ASSERT_NE(file, nullptr);
    file->Discard();
    EXPECT_FALSE(std::filesystem::exists(name));

    file = PosixStudyFile::Create(name, false, error);
    ASSERT_NE(file, nullptr);
    std::filesystem::remove(name);
    std::ofstream(name) << "someone else's";
    file->Discard();
    EXPECT_TRUE(std::filesystem::exists(name));
}

// A new file that cannot be held while it is recorded is taken away again: no try leaves an empty
// file behind, neither under the study's name nor beside it.
TEST(StudyFileOnDisk, AFileThatCannotBeHeldIsTakenAwayAgain)
{
    const ScratchFolder dir("vantstudy");
    ASSERT_TRUE(dir.Made());
    const std::string name = (dir / "a.vant").string();
    int error = 0;
    refuseLocks = true;
    const std::unique_ptr<StudyFile> file = PosixStudyFile::Create(name, false, error);
    OnDisk d;
    const bool created = d.writer.WriteStudyHeader(name, "Patient");
    refuseLocks = false;
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(error, EWOULDBLOCK);
    EXPECT_FALSE(created);
    EXPECT_TRUE(std::filesystem::is_empty(dir.string()));
}

// A pipe of the study's name with nobody reading it: left alone at once, the study goes beside it.
TEST(StudyFileOnDisk, PipeOfTheSameNameIsLeftWithoutWaiting)
{
    const ScratchFolder dir("vantstudy");
    ASSERT_TRUE(dir.Made());
    const std::string name = (dir / "a.vant").string();
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    FakeWriterSource source;
    FakeWriterStatus status;
    StudyFileWriter writer(source, status);
    EXPECT_TRUE(writer.WriteStudyHeader(name, "Patient"));
    writer.CloseStudyFile();
    writer.WaitWritten();
    EXPECT_TRUE(std::filesystem::is_fifo(name));
    EXPECT_EQ(TestStudyReader(TestStudyReader::LoadFile(NameBeside(name, " (2)"))).error, "");
}

} // namespace
