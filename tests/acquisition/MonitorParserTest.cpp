/*
 * Tests MonitorParser by feeding it bytes one at a time or in runs. A sink records each delivered
 * frame with its CO2 value, each scale pair and each notice. A table of device types 1 to 9 gives
 * each type's read unit, flow and pressure scales, which of pes, pga and extra it carries, and
 * whether it brings a firmware notice. One stream is built for every type: good frames mixed with
 * garbage, a bad checksum, a bad id and a trap frame. Single tests cover the bare announcement,
 * Reset, ResetFrameState, ResetChecksum, word signedness, rejected announcements and CO2
 * truncation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/MonitorParser.h"
#include "tools/sim/TestFrameBuilder.h"

namespace {

// MonitorFrame has no CO2 field, so the CO2 handed to the sink is kept beside it.
struct Delivered
{
    MonitorFrame frame;
    int co2;
};

struct RecordingSink : MonitorParser::Sink
{
    std::vector<Delivered> frames;
    std::vector<std::pair<double, double>> scales;
    std::vector<std::string> notices;

    void ProcessMonitorFrame(int id, int value, int flow, int volume, int paw, int pes, int pga, int co2,
                             int extra) override
    {
        // The eight frame fields go in MonitorFrame's order, with co2 split off.
        frames.push_back({{id, value, flow, volume, paw, pes, pga, extra}, co2});
    }
    void SetMonitorScales(double flow, double pressure) override { scales.emplace_back(flow, pressure); }
    void ShowMonitorNotice(const char* text) override { notices.emplace_back(text); }
};

struct Fixture
{
    RecordingSink sink;
    MonitorParser parser{sink};

    void Feed(const std::vector<uint8_t>& bytes, double co2 = 0)
    {
        for (uint8_t b : bytes)
            parser.ParseMonitorByte(b, co2);
    }
    // As a read hands them over: runs of the given size (0: all at once).
    void FeedInRuns(const std::vector<uint8_t>& bytes, size_t run, double co2 = 0)
    {
        for (size_t at = 0; at < bytes.size();) {
            // Run 0 means one call with everything; otherwise the last run is what is left, e.g.
            // 20 bytes in runs of 7 go as 7, 7, 6.
            const size_t n = run == 0 ? bytes.size() : std::min(run, bytes.size() - at);
            parser.ParseMonitorBytes(bytes.data() + at, static_cast<int>(n), co2);
            at += n;
        }
    }
    // CO2 is dropped so the result compares directly with lists built by Make.
    std::vector<MonitorFrame> Frames() const
    {
        std::vector<MonitorFrame> out;
        for (const Delivered& d : sink.frames)
            out.push_back(d.frame);
        return out;
    }
};

MonitorFrame Make(int id, int value, int flow, int volume, int paw, int pes, int pga, int extra)
{
    return {id, value, flow, volume, paw, pes, pga, extra};
}

struct TypeRow
{
    int type;
    int readUnit;
    double flowScale;
    double pressureScale; // from program start
    bool pes, pga, extra;
    bool notice;
};

// Type 6's pressure scale of 8 holds only for a parser that has announced nothing before; after
// type 4 it stays 16, as a later test shows.
const TypeRow kTypes[] = {
    {1, 11, 2, 2, false, false, false, false},  {2, 13, 2, 8, false, false, false, false},
    {3, 13, 2, 8, true, false, false, false},   {4, 13, 16, 16, true, false, false, false},
    {5, 15, 16, 16, true, true, false, true},   {6, 13, 16, 8, true, false, false, false},
    {7, 15, 16, 16, true, true, false, true},   {8, 15, 64, 16, true, true, false, true},
    {9, 17, 16, 16, true, true, true, false},
};

// gtest prints the parameter with this, instead of as raw bytes, in failure messages.
void PrintTo(const TypeRow& row, std::ostream* os) { *os << "type " << row.type; }

// What the parser delivers for a frame sent on this type: channels the type lacks stay 0.
MonitorFrame Carried(const TypeRow& row, MonitorFrame f)
{
    if (!row.pes)
        f.pes = 0;
    if (!row.pga)
        f.pga = 0;
    if (!row.extra)
        f.extra = 0;
    return f;
}

class ParserByType : public ::testing::TestWithParam<TypeRow>
{
};

TEST_P(ParserByType, DeliversExactlyTheGoodFramesOfAFaultyStream)
{
    const TypeRow row = GetParam();
    TestFrameBuilder b(row.type);
    const std::vector<MonitorFrame> good = {
        Make(2, 300, -1, 32767, -32768, 40, 50, 65535),
        Make(26, 1, 120, -200, 33, -44, 1000, 7),
        Make(35, -5, 0x7FFF, 1, 2, 3, 4, 0x8000),
        Make(0, -13108, -7, 12345, 160, -16, 80, 0),
        Make(1, 7, 8, 9, 10, 11, 12, 13), // id 1 once the type is known: an ordinary frame
        Make(30, 97, -300, 400, 500, 600, 700, 800),
    };

    b.Frame(Make(3, 4, 5, 6, 7, 8, 9, 10)); // before the announcement: ignored
    b.Raw({0x00, 0x13, 0x55, 0x40, 0xAA});  // garbage with a sync followed by a bad id
    b.AnnouncementFrame();
    b.Frame(good[0]);
    // The builder's extra argument shifts the checksum, so the frame is dropped.
    b.Frame(Make(4, 1, 2, 3, 4, 5, 6, 7), 1); // checksum off by one
    b.Frame(good[1]);
    b.Raw({0x55, 36}); // bad id: the very next byte is examined for sync
    b.Frame(good[2]);

    // A dropped frame holding a sync byte, and two bytes after it that would complete a frame
    // with a good checksum if the parser resynchronised at that inner sync.
    const size_t trapStart = b.Bytes().size();
    // 0x0255 puts a 0x55 byte inside the frame, and the frame is sent with a wrong checksum so
    // that it is dropped.
    b.Frame(Make(7, 0x0255, 11, 12, 13, 14, 15, 16), 1);
    // Starts at that inner 0x55, two bytes into the trap frame, and runs to the frame's end.
    std::vector<uint8_t> candidate(b.Bytes().begin() + trapStart + 2, b.Bytes().end());
    ASSERT_EQ(candidate[0], 0x55);
    uint8_t pad = 0;
    candidate.push_back(pad);
    uint8_t sum = TestFrameBuilder::Sum(candidate.data(), candidate.data() + candidate.size());
    // The code treats Sum as a byte sum, so raising pad from 0 to 1 raises the sum by 1 and keeps
    // the last byte from being 0x55.
    if (sum == 0x55) {
        pad = 1;
        sum = static_cast<uint8_t>(sum + 1);
    }
    b.Raw({pad, sum});
    b.Frame(good[3]);
    b.Frame(good[4]);
    b.Frame(good[5]);

    Fixture fx;
    fx.Feed(b.Bytes());

    std::vector<MonitorFrame> expected;
    for (const MonitorFrame& f : good)
        expected.push_back(Carried(row, f));
    // Exactly the six good frames arrive, in order; nothing from the garbage, the bad checksum or
    // the trap.
    EXPECT_EQ(fx.Frames(), expected);
    EXPECT_EQ(fx.parser.GetDeviceType(), row.type);
    EXPECT_EQ(fx.parser.GetReadUnit(), row.readUnit);
    EXPECT_EQ(fx.parser.GetFlowScale(), row.flowScale);
    EXPECT_EQ(fx.parser.GetPressureScale(), row.pressureScale);
    // The scales are handed over once, at the announcement, and not with each frame.
    EXPECT_EQ(fx.sink.scales, (std::vector<std::pair<double, double>>{{row.flowScale, row.pressureScale}}));
    // Only types 5, 7 and 8 bring the notice.
    EXPECT_EQ(fx.sink.notices,
              row.notice ? std::vector<std::string>{"New firmware available for Vantrel"} : std::vector<std::string>{});

    // The runs a read hands over cut frames anywhere: the frames are the same.
    for (const size_t run : {size_t(7), size_t(13), size_t(0)}) {
        // Runs of 7 and 13 cut frames at different places; 0 hands over the whole stream in one
        // call.
        SCOPED_TRACE(run);
        Fixture runs;
        runs.FeedInRuns(b.Bytes(), run);
        EXPECT_EQ(runs.Frames(), expected);
        EXPECT_EQ(runs.parser.GetDeviceType(), row.type);
        EXPECT_EQ(runs.sink.scales, fx.sink.scales);
    }
}

INSTANTIATE_TEST_SUITE_P(DeviceTypes, ParserByType, ::testing::ValuesIn(kTypes),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(MonitorParser, BareAnnouncementSetsTypeFourWithoutChecksum)
{
    Fixture fx;
    // Four bytes with no checksum byte after them are enough to set the type and its scales.
    fx.Feed({0x55, 0x01, 0x04, 0x00});
    EXPECT_EQ(fx.parser.GetDeviceType(), 4);
    EXPECT_EQ(fx.parser.GetReadUnit(), 13);
    EXPECT_EQ(fx.parser.GetFlowScale(), 16);
    EXPECT_EQ(fx.parser.GetPressureScale(), 16);

    TestFrameBuilder b(4);
    b.Frame(Make(5, 20, 1, 2, 3, 4, 0, 0));
    // Checks that the builder's type-4 frame is 13 bytes, so the feed below is exactly one frame.
    ASSERT_EQ(b.Bytes().size(), 13u);
    fx.Feed(b.Bytes());
    EXPECT_EQ(fx.Frames(), std::vector<MonitorFrame>{Make(5, 20, 1, 2, 3, 4, 0, 0)});
}

TEST(MonitorParser, TypeSixAfterTypeFourKeepsPressureScaleSixteen)
{
    Fixture fx;
    fx.Feed(TestFrameBuilder(4).Announcement(4).Bytes());
    fx.parser.Reset(); // a reconnection found another device
    fx.Feed(TestFrameBuilder(6).Announcement(6).Bytes());
    EXPECT_EQ(fx.parser.GetDeviceType(), 6);
    // The table's 8 for type 6 is not applied, and the sink receives {16, 16} both times.
    EXPECT_EQ(fx.parser.GetPressureScale(), 16);
    EXPECT_EQ(fx.sink.scales, (std::vector<std::pair<double, double>>{{16, 16}, {16, 16}}));
}

TEST(MonitorParser, ResetForgetsTheTypeSoFramesWaitForAnAnnouncement)
{
    Fixture fx;
    TestFrameBuilder b(3);
    b.Announcement(3).Frame(Make(2, 1, 1, 1, 1, 1, 0, 0));
    fx.Feed(b.Bytes());
    fx.parser.Reset();
    // No announcement follows the Reset, so this frame is dropped and only the first one counts.
    fx.Feed(TestFrameBuilder(3).Frame(Make(2, 2, 2, 2, 2, 2, 0, 0)).Bytes());
    EXPECT_EQ(fx.parser.GetDeviceType(), -1);
    EXPECT_EQ(fx.sink.frames.size(), 1u);
}

TEST(MonitorParser, SignalWordFFFFIsMinusOneExtraWordIs65535)
{
    Fixture fx;
    TestFrameBuilder b(9);
    b.Announcement(9).Frame(Make(12, 0x8000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF));
    fx.Feed(b.Bytes());
    // Value and the signal channels are read as signed words, 0x8000 as -32768 and 0xFFFF as -1,
    // while extra is read unsigned as 65535.
    EXPECT_EQ(fx.Frames(), std::vector<MonitorFrame>{Make(12, -32768, -1, -1, -1, -1, -1, 65535)});
}

TEST(MonitorParser, AnnouncementOutsideOneToNineLeavesTypeUnknown)
{
    // Zero and ten lie just outside the accepted types, -1 is negative, and 0x0104 is too large as
    // a whole word.
    for (int bad : {0, 10, -1, 0x0104}) {
        Fixture fx;
        TestFrameBuilder b(4);
        b.Announcement(bad).Frame(Make(2, 1, 1, 1, 1, 1, 0, 0));
        fx.Feed(b.Bytes());
        EXPECT_EQ(fx.parser.GetDeviceType(), -1) << bad;
        EXPECT_TRUE(fx.sink.frames.empty()) << bad;
        // The scales in force are still handed over.
        EXPECT_EQ(fx.sink.scales, (std::vector<std::pair<double, double>>{{2, 8}})) << bad;
        // A fresh parser with no accepted type reports read unit 17.
        EXPECT_EQ(fx.parser.GetReadUnit(), 17) << bad;

        // A good announcement later in the same stream lets frames through again.
        fx.Feed(TestFrameBuilder(4).Announcement(4).Frame(Make(2, 1, 1, 1, 1, 1, 0, 0)).Bytes());
        EXPECT_EQ(fx.sink.frames.size(), 1u) << bad;
    }
}

TEST(MonitorParser, ChannelsAbsentFromTheTypeKeepTheirLastValueUntilAcquisitionReset)
{
    Fixture fx;
    fx.Feed(TestFrameBuilder(9).Announcement(9).Frame(Make(2, 0, 1, 2, 3, 4, 123, 456)).Bytes());
    fx.parser.Reset();
    const std::vector<uint8_t> typeFour = TestFrameBuilder(4).Announcement(4).Frame(Make(3, 0, 5, 6, 7, 8, 0, 0)).Bytes();
    fx.Feed(typeFour);
    // Reset alone kept pga 123 and extra 456 on the type-4 frame; this call clears them, so the
    // next frame carries 0.
    fx.parser.ResetFrameState();
    fx.Feed(TestFrameBuilder(4).Frame(Make(4, 0, 5, 6, 7, 8, 0, 0)).Bytes());
    EXPECT_EQ(fx.Frames(), (std::vector<MonitorFrame>{Make(2, 0, 1, 2, 3, 4, 123, 456), Make(3, 0, 5, 6, 7, 8, 123, 456),
                                                      Make(4, 0, 5, 6, 7, 8, 0, 0)}));
}

TEST(MonitorParser, ChecksumResetAtStopDropsTheFrameInProgress)
{
    Fixture fx;
    fx.Feed(TestFrameBuilder(4).Announcement(4).Bytes());
    const std::vector<uint8_t> frame = TestFrameBuilder(4).Frame(Make(2, 1, 1, 1, 1, 1, 0, 0)).Bytes();
    // Six bytes in, the frame is half fed when the checksum is reset.
    fx.Feed({frame.begin(), frame.begin() + 6});
    fx.parser.ResetChecksum();
    fx.Feed({frame.begin() + 6, frame.end()});
    // The tail of the interrupted frame yields nothing; the whole frame sent next does.
    EXPECT_TRUE(fx.sink.frames.empty());
    fx.Feed(frame);
    EXPECT_EQ(fx.sink.frames.size(), 1u);
}

TEST(MonitorParser, Co2OfTheChecksumByteIsTruncatedTowardZero)
{
    Fixture fx;
    fx.Feed(TestFrameBuilder(4).Announcement(4).Bytes());
    const std::vector<uint8_t> frame = TestFrameBuilder(4).Frame(Make(2, 1, 1, 1, 1, 1, 0, 0)).Bytes();
    for (double last : {-2.7, 3.99}) {
        for (size_t i = 0; i + 1 < frame.size(); ++i)
            fx.parser.ParseMonitorByte(frame[i], 1000.0 + i);
        fx.parser.ParseMonitorByte(frame.back(), last);
    }
    ASSERT_EQ(fx.sink.frames.size(), 2u);
    EXPECT_EQ(fx.sink.frames[0].co2, -2);
    // -2.7 gives -2 and 3.99 gives 3, truncated toward zero and not rounded.
    EXPECT_EQ(fx.sink.frames[1].co2, 3);
}

} // namespace
