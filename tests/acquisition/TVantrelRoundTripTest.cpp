/*
 * Checks that synthetic lung samples survive a trip through the TVantrel encoder and back out of
 * MonitorParser. Collector keeps every parsed frame, the latest value of each slot id and the
 * scales the parser reports. RoundTrip generates the samples, encodes each one into a single frame
 * and feeds that frame's bytes to the parser. The tests compare parsed frames with samples shifted
 * by one, because the first frame carries the device type.
 */
#include "acquisition/MonitorParser.h"
#include "acquisition/TVantrel.h"
#include "tools/sim/SyntheticLung.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Collector : MonitorParser::Sink
{
    std::vector<MonitorFrame> frames;
    std::array<int, 36> latest{};
    double flowScale = 0, pressureScale = 0;

    void ProcessMonitorFrame(int id, int value, int flow, int volume, int paw, int pes, int pga, int,
                             int extra) override
    {
        frames.push_back({id, value, flow, volume, paw, pes, pga, extra});
        // Only the newest value of each slot id is kept; the parameter test reads slots 5, 8, 14,
        // 17 and 18 from it.
        latest[id] = value;
    }
    void SetMonitorScales(double f, double p) override
    {
        flowScale = f;
        pressureScale = p;
    }
    void ShowMonitorNotice(const char*) override {}
};

// Lung samples encoded as the replay does (values on whole device counts) and parsed back.
struct RoundTrip
{
    SyntheticLung lung;
    std::vector<LungSample> samples;
    Collector sink;

    explicit RoundTrip(const SyntheticLungParams& p, double seconds) : lung(p)
    {
        samples = lung.Generate(seconds);
        TVantrel encoder;
        MonitorParser parser(sink);
        uint8_t frame[TVantrel::kFrameSize];
        for (const LungSample& s : samples) {
            // Pressures and flow are held in sixteenths, so dividing by 16 hands the encoder units
            // that turn back into the same whole counts; the exact equality checks depend on this.
            EncodeReplaySample(encoder, frame, s.co2Value, s.pga / 16.0, s.pes / 16.0, s.paw / 16.0, s.volumeMl,
                               s.flow / 16.0);
            for (uint8_t b : frame)
                parser.ParseMonitorByte(b, s.co2Value * 100.0);
        }
    }
};

} // namespace

TEST(TVantrelRoundTrip, ParserLearnsTypeFourAndGetsEverySignalWordBack)
{
    const RoundTrip r({}, 20.0);
    // Both scales are expected to be exactly 16 once the parser has learned the device type.
    EXPECT_EQ(r.sink.flowScale, 16.0);
    EXPECT_EQ(r.sink.pressureScale, 16.0);
    // The first frame only announces the device type.
    ASSERT_EQ(r.sink.frames.size(), r.samples.size() - 1);
    for (size_t i = 0; i < r.sink.frames.size(); ++i) {
        const MonitorFrame& f = r.sink.frames[i];
        const LungSample& s = r.samples[i + 1];
        ASSERT_EQ(f.flow, s.flow) << "sample " << i + 1;
        ASSERT_EQ(f.paw, s.paw) << "sample " << i + 1;
        ASSERT_EQ(f.pes, s.pes) << "sample " << i + 1;
        // Sample 0's frame used slot 1, so sample i + 1 uses slot (i + 2) mod kSlotCount; for i =
        // 0 that is slot 2.
        ASSERT_EQ(f.messageId, static_cast<int>((i + 2) % TVantrel::kSlotCount));
    }
}

TEST(TVantrelRoundTrip, ParameterTableMatchesTheLung)
{
    struct Case
    {
        const char* name;
        SyntheticLungParams params;
    };
    SyntheticLungParams fast;
    fast.rate = 20.0;
    fast.tidalVolume = 400.0;
    fast.peep = 8.0;
    fast.compliance = 40.0;
    const Case cases[] = {{"default volume control", {}}, {"faster, higher PEEP", fast}};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoundTrip r(c.params, 30.0);
        const std::array<int, 36>& t = r.sink.latest;
        const LungBreathTruth& last = r.lung.Breaths().back();
        // Tolerances: 1 breath/min; 10% of VT, since flows under 5 l/min are not integrated;
        // 0.5 cmH2O (8 counts) for PEEP and PIP.
        EXPECT_NEAR(t[5], c.params.rate, 1.0);
        EXPECT_NEAR(t[8], c.params.tidalVolume, 0.1 * c.params.tidalVolume);
        // PEEP is reported in counts, so PEEP 8 cmH2O is expected at 128 counts, give or take 8.
        EXPECT_NEAR(t[14], c.params.peep * 16.0, 8.0);
        EXPECT_NEAR(t[17], last.pip * 16.0, 8.0);
        EXPECT_NEAR(t[18], last.vti, 0.05 * last.vti);
    }
}
