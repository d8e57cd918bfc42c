#include "review/StudyFileReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <unistd.h>
#include <random>
#include <sys/file.h>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "acquisition/StudySpan.h"
#include "model/MeasurementParameter.h"
#include "model/StudyEvent.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "tests/fixtures/FileContents.h"
#include "tests/fixtures/ProcessIo.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tests/fixtures/ReviewRig.h"
#include "tests/review/StudyImage.h"

namespace {

struct Loaded
{
    std::unique_ptr<ReviewRig> rig = std::make_unique<ReviewRig>();
    ReviewRig::Events seen;

    explicit Loaded(const std::vector<uint8_t>& bytes)
    {
        seen = rig->LoadAndRemove(WriteTempFile(bytes));
    }
    int Samples() const { return rig->pipeline.GetSampleCount(); }
    std::vector<std::string> Events() const
    {
        std::vector<std::string> texts;
        rig->study.ForEachEvent([&](const StudyEvent& e) {
            texts.push_back(std::to_string(e.GetPosition()) + " " + e.ToText());
        });
        return texts;
    }
};

// Flow that starts a breath in the replay encoder: expiration, then inspiration.
void AddBreathingPacks(StudyImage& image)
{
    image.AddChannelPack(-20000); // -20 l/min
    image.AddChannelPack(20000);
    image.AddChannelPack(-20000);
    image.AddChannelPack(20000);
}

} // namespace

// The stored count changes nothing in the replay. It tells what is missing at the end of the
// file: a Stop on a full disk, a file cut at a pack boundary. A count of 0 (a recording that was
// killed) or one that the last, incomplete pack explains, says nothing.
TEST(StudyFileReader, ReplaysEveryPackAndNamesWhatTheStoredCountMisses)
{
    const struct
    {
        uint32_t stored;
        const char* message;
    } cases[] = {
        {0, ""},
        {3 * 64 + 63, ""},
        {100, ""},
        {3 * 64 + 64, "64 samples (0.3 s) at the end of the recording are not in the file."},
        {12345, "12153 samples (47.5 s) at the end of the recording are not in the file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StudyImage image(0x6D, c.stored);
        for (int i = 0; i < 3; ++i)
            image.AddChannelPack(1000 * i);
        const Loaded l(image.bytes);
        EXPECT_EQ(l.Samples(), 3 * 64);
        EXPECT_EQ(l.rig->replayer.GetReplayedCount(), 3u * 64);
        EXPECT_EQ(l.rig->loader.Reader().GetLoadedSampleCount(), 3u * 64);
        EXPECT_EQ(l.seen.finished, 1);
        EXPECT_EQ(l.seen.message, c.message);
        EXPECT_EQ(l.seen.progress.back(), "Loading: 100%");
        EXPECT_EQ(l.seen.suspended, std::vector<bool>{true});
        EXPECT_FALSE(l.rig->processData.IsAnalysisSuspended());
    }
}

// A header and nothing else: the user is told, with what the header says was recorded.
TEST(StudyFileReader, AFileWithoutSamplesSaysSo)
{
    for (const uint32_t stored : {0u, 4830u}) {
        const Loaded l(StudyImage(0x6D, stored).bytes);
        EXPECT_EQ(l.seen.finished, 1);
        EXPECT_EQ(l.Samples(), 0);
        EXPECT_EQ(l.seen.message, stored == 0 ? "The study file holds no samples."
                                              : "The study file holds no samples.\r\n4830 samples (18.9 s) at the end "
                                                "of the recording are not in the file.");
    }
}

// A study that the acquisition program still holds while it records it: the user is told so, and
// chooses another file as after an invalid one.
TEST(StudyFileReader, AStudyStillBeingRecordedIsToldAsSuch)
{
    StudyImage image;
    image.AddChannelPack(1000);
    const std::string path = WriteTempFile(image.bytes);
    const int recording = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(recording, 0);
    ASSERT_EQ(::flock(recording, LOCK_EX | LOCK_NB), 0);
    ReviewRig rig;
    rig.Load(path);
    ::close(recording);
    std::remove(path.c_str());
    EXPECT_EQ(rig.Seen().invalid, 1);
    EXPECT_EQ(rig.Seen().message, "The study file \"" + path +
                                      "\" is being recorded by another program. Open it once that recording has "
                                      "been stopped.");
    EXPECT_EQ(rig.Seen().title, "Study being recorded");
    EXPECT_EQ(rig.pipeline.GetSampleCount(), 0);
}

TEST(StudyFileReader, ValuesLandOnWholeDeviceCounts)
{
    StudyImage image;
    image.AddPack(StudyImage::Channels(-7031, 12345, 10070, 0, 0, 38250));
    const Loaded l(image.bytes);
    const ReplayState& r = l.rig->replayer.GetReplayState();
    EXPECT_EQ(r.current.flow, -112); // -7.0 l/min
    EXPECT_EQ(r.current.paw, 161);   // 10.0625 cmH2O
    EXPECT_EQ(r.current.volume, 12);
    EXPECT_EQ(r.current.co2, 3825);
    StudySignals* s = l.rig->study.GetLiveSignals();
    EXPECT_EQ(s->GetFlowBuffer()->GetLast(), -112);
    EXPECT_EQ(s->GetPawBuffer()->GetLast(), 161);
    EXPECT_EQ(s->GetCO2Buffer()->GetLast(), 3825);
}

// Records of no known kind, of any length, are passed over by their length: a type-1 record is a
// sample channel or the comment only for ids 0..6.
TEST(StudyFileReader, TypeThreeAmongTheChannelsIsReplayedAndTypeTwoIsDropped)
{
    StudyImage image;
    std::vector<StudyImage::Record> records = StudyImage::Channels(0, 0, 0, 0, 0, 0);
    records[2] = StudyImage::Samples(2, 8000, 3); // Paw 8 cmH2O as a type-3 record
    records.insert(records.begin() + 6, StudyImage::Record{2, 9, std::vector<uint8_t>(1000, 0x70)});
    records.push_back(StudyImage::Record{3, 0, std::vector<uint8_t>(12, 1)});
    records.push_back(StudyImage::Record{1, 9, std::vector<uint8_t>(10, 0x31)});
    records.push_back(StudyImage::Record{1, 255, {}});
    records.push_back(StudyImage::Record{4, 7, std::vector<uint8_t>(3, 0)});
    records.push_back(StudyImage::Record{9, 1, std::vector<uint8_t>(300, 0x70)});
    image.AddPack(records);
    image.AddChannelPack(0, 8000);
    const Loaded l(image.bytes);
    EXPECT_EQ(l.seen.message, "");
    EXPECT_EQ(l.seen.invalid, 0);
    EXPECT_EQ(l.Samples(), 128);
    EXPECT_EQ(l.rig->study.GetPawBuffer()->GetLast(), 128);
    EXPECT_TRUE(l.Events().empty());
}

TEST(StudyFileReader, CommentsGoToTheLastBreathAtTheCountBeforeTheirPack)
{
    StudyImage image;
    image.AddChannelPack(0, 0, {StudyImage::Comment("before any breath")});
    AddBreathingPacks(image);
    image.AddChannelPack(0);
    const int packsBefore = 1 + 4 + 1;
    image.AddChannelPack(0, 0, {StudyImage::Comment("tube moved")});
    image.AddChannelPack(0, 0, {StudyImage::Comment("")});
    const Loaded l(image.bytes);
    TBreath* last = l.rig->study.GetLastBreath();
    ASSERT_NE(last, nullptr);
    ASSERT_NE(l.rig->study.GetFirstBreath(), last);
    EXPECT_EQ(l.rig->study.GetFirstBreath()->GetComment(), "");
    EXPECT_EQ(last->GetComment(), "tube moved");
    ASSERT_EQ(l.Events().size(), 1u);
    EXPECT_EQ(l.Events()[0].rfind(std::to_string(packsBefore * 64) + " ", 0), 0u) << l.Events()[0];
}

TEST(StudyFileReader, IdealBodyWeightSetsTheStudyWeightAndAddsAnEvent)
{
    StudyImage image;
    image.AddChannelPack(0);
    image.AddChannelPack(0, 0, {StudyImage::Measurement(1, 70.0f)});
    const Loaded l(image.bytes);
    EXPECT_FLOAT_EQ(l.rig->study.GetBodyWeight(), 70.0f);
    ASSERT_EQ(l.Events().size(), 1u);
    EXPECT_EQ(l.Events()[0].rfind("64 ", 0), 0u) << l.Events()[0];
}

TEST(StudyFileReader, OximetryStatusBitThreeLeavesSpO2NotComputed)
{
    auto oximetry = [](int32_t spo2, int32_t status) {
        StudyImage::Record r{4, 1, {}};
        for (int32_t v : {0, spo2, 0, status})
            StudyImage::Put32(r.payload, static_cast<uint32_t>(v));
        return r;
    };
    for (int32_t status : {0x80, 0x88}) {
        StudyImage image;
        AddBreathingPacks(image);
        image.AddChannelPack(0, 0, {oximetry(97, status), StudyImage::Samples(2, 0, 4)});
        const Loaded l(image.bytes);
        ASSERT_NE(l.rig->study.GetLastBreath(), nullptr);
        const float spo2 = l.rig->study.GetLastBreath()->GetSpO2();
        if (status & 8)
            EXPECT_TRUE(std::isnan(spo2));
        else
            EXPECT_FLOAT_EQ(spo2, 97.0f);
    }
}

// Damage at a known place: the packs before it are kept, a message says where, nothing more.
struct DamageCase
{
    const char* name;
    std::function<void(StudyImage&)> damage; // adds the damaged pack after two good ones
    int samples;
    const char* says;
};

TEST(StudyFileReader, DamagedFilesStopWithAMessageAndKeepWhatWasReplayed)
{
    using R = StudyImage::Record;
    auto channels = [] { return StudyImage::Channels(1000, 0, 0, 0, 0, 0); };
    const std::vector<DamageCase> cases = {
        {"bad pack marker", [&](StudyImage& i) { i.AddPack(channels(), 0x00); }, 128, "marker"},
        {"record length 6",
         [&](StudyImage& i) {
             auto r = channels();
             r.push_back(R{2, 0, {}, 6});
             i.AddPack(r);
         },
         128, "shorter than its header"},
        {"record beyond its pack",
         [&](StudyImage& i) {
             auto r = channels();
             r.push_back(R{2, 0, {1, 2, 3}, 1000});
             i.AddPack(r);
         },
         128, "longer than its pack"},
        {"record count in the billions", [&](StudyImage& i) { i.AddPack(channels(), 0x70, 3000000000LL); }, 128,
         "more records"},
        // The length is wrong, not the file cut: the records end and more bytes follow them.
        {"pack longer than the file",
         [&](StudyImage& i) {
             i.AddPack(channels(), 0x70, -1, 0xFFFFFFF0LL);
             i.AddChannelPack(1000);
         },
         128, "a pack says it is 4294967280 bytes long, while the file ends 3453 bytes after its start and its records "
              "end after 1595 bytes"},
        {"pack shorter than its header", [&](StudyImage& i) { i.AddPack(channels(), 0x70, -1, 3); }, 128,
         "shorter than its header"},
        {"too few channels",
         [&](StudyImage& i) {
             auto r = channels();
             r.resize(4);
             i.AddPack(r);
         },
         128, "fewer records"},
        {"sample record of the wrong length",
         [&](StudyImage& i) {
             auto r = channels();
             r[3].payload.resize(100);
             i.AddPack(r);
         },
         128, "wrong length"},
        {"measurement without its value",
         [&](StudyImage& i) {
             auto r = channels();
             r.push_back(R{5, 1, {1, 2}});
             i.AddPack(r);
         },
         128, "too short"},
        {"records short of the pack length",
         [&](StudyImage& i) {
             auto r = channels();
             uint32_t total = 17;
             for (auto& x : r)
                 total += 7 + static_cast<uint32_t>(x.payload.size());
             i.AddPack(r, 0x70, -1, total + 10);
             i.bytes.resize(i.bytes.size() + 10, 0);
         },
         128, "do not fill"},
        // A sample channel whose type byte is damaged: its samples cannot be told, the load goes on.
        {"damaged type of a sample channel",
         [&](StudyImage& i) {
             auto r = channels();
             r[1].type = 0x41;
             i.AddPack(r);
         },
         192, "a sample channel's record has the type 65, id 1"},
        // Packs that never reached the file, found from the packs' start samples: the load goes on.
        {"samples missing between packs",
         [&](StudyImage& i) {
             i.Skip(3584);
             i.AddChannelPack(1000);
         },
         192, "3584 samples (14.0 s) after 0.5 s of the recording"},
        {"pack beginning inside the one ahead",
         [&](StudyImage& i) {
             i.nextStart -= 32;
             i.AddChannelPack(1000);
         },
         192, "a pack begins at sample 97, before the end of the pack ahead of it"},
        // A well-formed record of a parameter the study does not know: skipped, the load goes on.
        {"unknown measurement id",
         [&](StudyImage& i) {
             auto r = channels();
             r.push_back(StudyImage::Measurement(250, 1.0f));
             i.AddPack(r);
             i.AddChannelPack(0);
         },
         256, "unknown parameter (id 250)"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        StudyImage image;
        image.AddChannelPack(1000);
        image.AddChannelPack(1000);
        c.damage(image);
        const Loaded l(image.bytes);
        EXPECT_EQ(l.seen.finished, 1);
        EXPECT_EQ(l.seen.invalid, 0);
        EXPECT_EQ(l.Samples(), c.samples);
        EXPECT_NE(l.seen.message.find(c.says), std::string::npos) << l.seen.message;
        EXPECT_EQ(l.seen.title, "Damaged VANT file");
        EXPECT_FALSE(l.rig->processData.IsAnalysisSuspended());
    }
}

// The samples replayed at a channel's place are those of the record that stands there: one whose id
// or kind belongs elsewhere is listed as damage, saying what was replayed, and the load goes on.
TEST(StudyFileReader, ARecordOutOfItsPlaceIsListedWithWhatWasReplayed)
{
    using R = StudyImage::Record;
    struct Case
    {
        const char* name;
        std::function<void(std::vector<R>&)> damage;
        int record; // the record told, from 0
        const char* says;
        const char* channel; // and its last sample as replayed
        int last;
    };
    const Case cases[] = {
        {"flow and Paw exchanged", [](std::vector<R>& r) { std::swap(r[0], r[2]); }, 0,
         "the flow record of a pack has the id 2 of the Paw samples; they were replayed as flow", "flow", 128},
        {"Pes record with id 0", [](std::vector<R>& r) { r[3].id = 0; }, 3,
         "the Pes record of a pack has the id 0 of the flow samples; they were replayed as Pes", "Pes", 32},
        {"comment record with id 0",
         [](std::vector<R>& r) {
             r.push_back(StudyImage::Comment("tube moved"));
             r.back().id = 0;
         },
         6,
         "a pack holds flow samples (type 1, id 0) in its record 7, after its six sample channels; they were not "
         "replayed",
         "flow", 16},
        {"comment at a channel's place", [](std::vector<R>& r) { r[4] = StudyImage::Comment("tube moved"); }, 4,
         "the Pga record of a pack has the id 6 of the comment; its bytes were replayed as Pga samples", "Pga", 0},
        {"extra words at a channel's place", [](std::vector<R>& r) { r[5] = StudyImage::Samples(2, 41000, 4); }, 5,
         "the CO2 record of a pack holds the frame's extra words (type 4, id 2); they were replayed as CO2 samples",
         "CO2", 4100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudyImage image;
        image.AddChannelPack(1000);
        std::vector<R> records = StudyImage::Channels(1000, 0, 8000, 2000, 3000, 38000);
        c.damage(records);
        image.AddPack(records);
        image.AddChannelPack(1000);
        const Loaded l(image.bytes);
        EXPECT_EQ(l.seen.finished, 1);
        EXPECT_EQ(l.Samples(), 192);
        EXPECT_EQ(l.seen.title, "Damaged VANT file");
        // The header, the first pack, the second pack's header, then records of 263 bytes.
        const int at = 47 + (17 + 7 * 263) + 17 + c.record * 263;
        EXPECT_EQ(l.seen.message, "The study file is damaged at byte " + std::to_string(at) + ": " + c.says + ".");
        StudySignals& s = *l.rig->study.GetLiveSignals();
        const std::map<std::string, TDataBuffer*> buffers = {{"flow", s.GetFlowBuffer()},
                                                             {"Pes", s.GetPesBuffer()},
                                                             {"Pga", s.GetPgaBuffer()},
                                                             {"CO2", s.GetCO2Buffer()}};
        EXPECT_EQ(buffers.at(c.channel)->GetBack(64), c.last);
    }
}

// Several gaps: the first few are named, and how much is missing in all.
TEST(StudyFileReader, EveryGapCountsAndTheFirstFewAreNamed)
{
    StudyImage image;
    image.Skip(256); // the first pack itself is late
    for (int gap = 0; gap < 7; ++gap) {
        image.AddChannelPack(1000);
        image.Skip(64 * (gap + 1));
    }
    image.AddChannelPack(1000);
    const Loaded l(image.bytes);
    EXPECT_EQ(l.Samples(), 8 * 64);
    EXPECT_EQ(l.seen.title, "Damaged VANT file");
    EXPECT_EQ(l.seen.message, "Samples never reached the study file: 256 samples (1.0 s) after 0.0 s of the "
                              "recording; 64 samples (0.3 s) after 1.3 s of the recording; 128 samples (0.5 s) after "
                              "1.8 s of the recording; 192 samples (0.8 s) after 2.5 s of the recording; 256 samples "
                              "(1.0 s) after 3.5 s of the recording; and 3 gaps more (2048 samples (8.0 s) in all). "
                              "The samples after each gap follow on without it.");
}

// Cut at and around every boundary of the header, the pack headers, and the header and payload of
// every kind of record: whole packs are replayed, a cut inside one is told.
TEST(StudyFileReader, TruncatedAtEveryKindOfBoundary)
{
    StudyImage image;
    image.AddChannelPack(1000, 0, {StudyImage::Measurement(0, 0), StudyImage::Measurement(1, 80.0f)});
    image.AddChannelPack(2000, 0, {StudyImage::Record{2, 1, std::vector<uint8_t>(40, 9)}});
    image.AddChannelPack(3000);
    std::vector<size_t> packEnds;
    std::vector<size_t> cuts;
    std::set<std::pair<int, int>> kinds;
    size_t at = 47;
    for (size_t c : {size_t{0}, size_t{1}, size_t{46}})
        cuts.push_back(c);
    while (at < image.bytes.size()) {
        const size_t total = image.bytes[at + 9] | image.bytes[at + 10] << 8 | image.bytes[at + 11] << 16;
        size_t r = at + 17;
        cuts.insert(cuts.end(), {at, at + 1, at + 16, r});
        while (r < at + total) {
            const size_t length = image.bytes[r + 2] | image.bytes[r + 3] << 8;
            const uint8_t type = image.bytes[r];
            const uint8_t id = image.bytes[r + 1];
            // Every kind of record once: the six sample channels are one kind.
            if (kinds.insert({type, type == 1 && id < 6 ? 0 : id}).second)
                cuts.insert(cuts.end(), {r + 1, r + 6, r + 7, r + 8, r + length - 1, r + length});
            r += length;
        }
        at += total;
        packEnds.push_back(at);
    }
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const Loaded l(std::vector<uint8_t>(image.bytes.begin(), image.bytes.begin() + static_cast<long>(cut)));
        if (cut < 47) {
            EXPECT_EQ(l.seen.invalid, 1);
            continue;
        }
        int whole = 0;
        for (size_t end : packEnds)
            whole += end <= cut;
        const bool atBoundary = cut == 47 || (whole > 0 && packEnds[size_t(whole - 1)] == cut);
        EXPECT_EQ(l.seen.finished, 1);
        EXPECT_EQ(l.Samples(), 64 * whole);
        if (cut == 47)
            EXPECT_EQ(l.seen.message, "The study file holds no samples.");
        else if (atBoundary)
            EXPECT_EQ(l.seen.message, "");
        else
            EXPECT_NE(l.seen.message.find("ends inside a pack"), std::string::npos) << l.seen.message;
    }
}

// Deterministic mutations of a small study: every load ends once, with whole packs only.
TEST(StudyFileReader, MutatedFilesNeverCrashOrHang)
{
    StudyImage image;
    image.AddChannelPack(1000, 0, {StudyImage::Measurement(0, 0)});
    image.AddChannelPack(2000, 0, {StudyImage::Comment("note"), StudyImage::Measurement(1, 70.0f)});
    AddBreathingPacks(image);
    std::mt19937 random(20261215);
    const uint32_t extremes[] = {0, 6, 7, 8, 263, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 3000000000u};
    for (int m = 0; m < 256; ++m) {
        std::vector<uint8_t> bytes = image.bytes;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 2: {
                const uint32_t v = extremes[random() % std::size(extremes)];
                for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
                    bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
                break;
            }
            default:
                bytes.resize(at);
                break;
            }
            if (bytes.empty())
                break;
        }
        SCOPED_TRACE("mutation " + std::to_string(m));
        const Loaded l(bytes);
        EXPECT_EQ(l.seen.finished + l.seen.invalid, 1);
        EXPECT_EQ(l.Samples() % 64, 0);
        EXPECT_LE(l.Samples(), 6 * 64);
        if (l.seen.invalid) {
            EXPECT_EQ(l.Samples(), 0);
        }
    }
}

// One record may be nearly as large as the file: the stop request is still asked while it is skipped.
TEST(StudyFileReader, StopIsAskedWhileAHugeRecordIsSkipped)
{
    StudyImage image;
    image.AddChannelPack(1000);
    std::vector<StudyImage::Record> records = StudyImage::Channels(1000, 0, 0, 0, 0, 0);
    records.push_back(StudyImage::Record{2, 0, std::vector<uint8_t>(16u << 20, 0)});
    image.AddPack(records);
    const std::string path = WriteTempFile(image.bytes);
    ReviewRig rig;
    int asked = 0;
    // The first two answers let both packs begin; the next one can only come from inside the record.
    rig.loader.SetStudyFile(path, StudyLoader::FileKind::Binary);
    rig.loader.LoadStudy([&] { return ++asked > 2; });
    std::remove(path.c_str());
    EXPECT_GT(asked, 2);
    EXPECT_EQ(rig.pipeline.GetSampleCount(), 64);
    EXPECT_EQ(rig.Seen().finished, 0);
    EXPECT_EQ(rig.Seen().invalid, 0);
}

// A record of nearly 4 GB (a hole in a sparse file) is sought past, not read through, and the pack
// after it is replayed.
TEST(StudyFileReader, AHugeRecordIsSoughtPastNotRead)
{
    constexpr uint64_t kHole = 0xFFFFF000u;
    StudyImage image;
    image.AddChannelPack(1000);
    std::vector<StudyImage::Record> records = StudyImage::Channels(2000, 0, 0, 0, 0, 0);
    records.push_back(StudyImage::Record{2, 0, {}, static_cast<int64_t>(7 + kHole)});
    image.AddPack(records, 0x70, -1, static_cast<int64_t>(17 + 6 * 263 + 7 + kHole));
    StudyImage after;
    after.packs = image.packs;
    after.nextStart = image.nextStart; // the pack after the first two
    after.AddChannelPack(3000);
    const std::string path = WriteTempFile(image.bytes);
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const auto at = static_cast<off_t>(image.bytes.size() + kHole);
        const size_t n = after.bytes.size() - 47;
        ASSERT_EQ(::pwrite(fd, after.bytes.data() + 47, n, at), static_cast<ssize_t>(n));
        ::close(fd);
    }
    ReviewRig rig;
    const std::optional<uint64_t> before = BytesReadByProcess();
    rig.Load(path);
    const std::optional<uint64_t> read = BytesReadByProcess();
    std::remove(path.c_str());
    EXPECT_EQ(rig.pipeline.GetSampleCount(), 3 * 64);
    EXPECT_EQ(rig.Seen().finished, 1);
    EXPECT_EQ(rig.Seen().message, "");
    if (before && read) {
        EXPECT_LT(*read - *before, uint64_t{64} << 20);
    }
}

// A long file loads on two threads: every sample lands in order, and each record acts at the
// sample count reached before its pack, however far into the file it stands.
TEST(StudyFileReader, ALongFileKeepsTheOrderOfItsSamplesAndRecords)
{
    constexpr int kPacks = 200;
    const auto flowOfPack = [](int k) { return (k / 4 % 2 == 0 ? -1 : 1) * (1 + k % 5) * 1000; };
    const std::map<int, std::string> comments = {{50, "first"}, {130, "second"}, {190, "third"}};
    StudyImage image;
    for (int k = 0; k < kPacks; ++k) {
        std::vector<StudyImage::Record> more;
        if (comments.count(k))
            more.push_back(StudyImage::Comment(comments.at(k)));
        if (k == 100)
            more.push_back(StudyImage::Measurement(1, 72.5f));
        image.AddChannelPack(flowOfPack(k), 0, more);
    }
    const Loaded l(image.bytes);
    ASSERT_EQ(l.Samples(), kPacks * 64);
    const TDataBuffer& flow = *l.rig->study.GetLiveSignals()->GetFlowBuffer();
    int wrong = 0;
    for (uint32_t n = 1; n < flow.GetCount(); ++n)
        wrong += flow.GetAt(n) != flowOfPack(int(n - 1) / 64) * 16 / 1000;
    EXPECT_EQ(wrong, 0);
    const std::vector<std::string> events = l.Events();
    ASSERT_EQ(events.size(), 4u);
    const int positions[] = {50 * 64, 100 * 64, 130 * 64, 190 * 64};
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].rfind(std::to_string(positions[i]) + " ", 0), 0u) << events[i];
    EXPECT_EQ(l.rig->study.GetBodyWeight(), 72.5f);
    std::string all;
    for (TBreath* b = l.rig->study.GetFirstBreath(); b; b = b->GetNext())
        all += b->GetComment();
    EXPECT_EQ(all, "firstsecondthird");
}

// A failure on the loader thread's side ends the reading side too, however far ahead it is, and
// goes on to the caller.
TEST(StudyFileReader, AFailureWhileReplayingEndsTheReadingToo)
{
    struct FailingView : ILoadView
    {
        int told = 0;
        void SetDrawingSuspended(bool) override {}
        void SetLoadProgressText(const std::string&) override
        {
            if (++told == 3)
                throw std::runtime_error("no room");
        }
        void DropLoadedStudy() override {}
        void LoadFinished(const std::string&, const std::string&) override {}
        void StopInvalidStudy(const std::string&, const std::string&) override {}
    };
    StudyImage image;
    for (int k = 0; k < 2000; ++k)  // many more packs than the hand-over holds
        image.AddChannelPack(1000);
    const std::string path = WriteTempFile(image.bytes);
    ReviewRig rig;
    FailingView view;
    StudyFileReader reader(rig.replayer, rig.study, rig.processData, rig.pipeline, view);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_THROW(reader.ReadStudyFile(fd), std::runtime_error);
    ::close(fd);
    std::remove(path.c_str());
    EXPECT_LT(rig.pipeline.GetSampleCount(), 2000 * 64);
}

// A recorded study that another program cut at a pack boundary: its header still counts every
// sample recorded, and the load names what is missing.
TEST(StudyFileReader, ARecordedStudyCutAtAPackBoundaryNamesWhatIsMissing)
{
    const std::string path = ::testing::TempDir() + "cut_study_" + std::to_string(::getpid()) + ".vant";
    ASSERT_TRUE(RecordSimulatedStudy(path, 60, "", -1));
    const std::string bytes = FileContents(path);
    const std::vector<uint8_t> whole(bytes.begin(), bytes.end());
    std::remove(path.c_str());
    ASSERT_GT(whole.size(), 47u + 17);
    const size_t firstPack = whole[47 + 9] | whole[47 + 10] << 8 | whole[47 + 11] << 16;
    const uint32_t recorded = whole[43] | whole[44] << 8 | whole[45] << 16 | uint32_t(whole[46]) << 24;
    ASSERT_GT(recorded, 60u * 256 - 64);
    const Loaded l(std::vector<uint8_t>(whole.begin(), whole.begin() + long(47 + firstPack)));
    EXPECT_EQ(l.Samples(), 64);
    EXPECT_EQ(l.seen.message, StudySpanText(recorded - 64) + " at the end of the recording are not in the file.");
}
