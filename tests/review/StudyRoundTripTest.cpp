#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "tools/sim/MonitorSimulator.h"
#include "tests/fixtures/ReviewRig.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

namespace {

enum class Source
{
    Lung,      // lung samples straight into the acquisition pipeline
    Simulator, // the device simulator's byte stream through the acquisition parser
};

struct RoundTripCase
{
    const char* name;
    Source source;
    int deviceType;
    SyntheticLungParams::Mode mode;
};

std::vector<TDataBuffer*> Channels(StudySignals* s)
{
    return {s->GetFlowBuffer(), s->GetPawBuffer(), s->GetPesBuffer(), s->GetPgaBuffer(), s->GetCO2Buffer()};
}

std::vector<TBreath*> Breaths(StudyData& study)
{
    std::vector<TBreath*> list;
    for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
        list.push_back(b);
    return list;
}

// Tolerances of the loaded breaths against the recorded ones.
constexpr double kSamples = 4;
constexpr double kCmH2O = 0.25;
constexpr double kLpm = 0.25;

class StudyRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

} // namespace

TEST_P(StudyRoundTrip, LoadsBackEverySampleAndTheSameBreaths)
{
    const RoundTripCase& c = GetParam();
    SyntheticLungParams params;
    params.deviceType = c.deviceType;
    params.mode = c.mode;
    params.muscleAmplitude = c.mode == SyntheticLungParams::Mode::Spontaneous ? 8.0 : 0.0;
    const int samples = 40 * 256 + 30; // the last, incomplete pack is not written
    const std::string path = ::testing::TempDir() + "roundtrip_" + c.name + ".vant";

    StudyRecorder recorder(path);
    ASSERT_TRUE(recorder.Started());
    SyntheticLung lung(params);
    if (c.source == Source::Lung) {
        recorder.Announce(c.deviceType);
        for (int i = 0; i < samples; ++i)
            recorder.Frame(lung.Next());
    } else {
        MonitorSimulator simulator(params);
        for (int i = 0; i < samples; ++i) {
            const double co2 = lung.Next().co2; // the same lung as the simulator's
            recorder.Bytes(simulator.NextFrames(1), co2);
        }
    }
    recorder.Stop();

    ReviewRig review;
    const ReviewRig::Events seen = review.LoadAndRemove(path);
    EXPECT_EQ(seen.finished, 1);
    EXPECT_EQ(seen.message, "");

    const int written = samples / 64 * 64;
    ASSERT_EQ(recorder.Pipeline().GetSampleCount(), samples);
    EXPECT_EQ(review.pipeline.GetSampleCount(), written);
    EXPECT_EQ(review.view.frames, written);
    EXPECT_EQ(review.loader.Reader().GetLoadedSampleCount(), static_cast<uint32_t>(written));

    const std::vector<TDataBuffer*> recorded = Channels(recorder.Study().GetLiveSignals());
    const std::vector<TDataBuffer*> loaded = Channels(review.study.GetLiveSignals());
    const char* names[] = {"flow", "Paw", "Pes", "Pga", "CO2"};
    for (size_t ch = 0; ch < recorded.size(); ++ch) {
        ASSERT_EQ(loaded[ch]->GetCount(), static_cast<uint32_t>(written)) << names[ch];
        // Both hold the first written samples; the recording has a few more after them.
        const uint32_t extra = static_cast<uint32_t>(samples - written);
        int differ = 0;
        for (uint32_t n = 0; n < static_cast<uint32_t>(written); ++n)
            differ += recorded[ch]->GetBack(n + extra) != loaded[ch]->GetBack(n);
        EXPECT_EQ(differ, 0) << names[ch];
    }
    int pgaMax = 0, co2Max = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(written); ++i) {
        pgaMax = std::max(pgaMax, loaded[3]->GetBack(i));
        co2Max = std::max(co2Max, loaded[4]->GetBack(i));
    }
    EXPECT_GT(pgaMax, 0) << "Pga is carried";
    EXPECT_GT(co2Max, 0) << "CO2 is carried";

    // The review analyses a breath when it is selected.
    std::vector<TBreath*> before = Breaths(recorder.Study());
    std::vector<TBreath*> after = Breaths(review.study);
    for (TBreath* b : after)
        review.processData.RecomputeBreath(b, true);

    // The recording's breaths that lie wholly in the written packs.
    while (!before.empty() && (before.back()->GetEnd() == 0 || before.back()->GetEnd() > uint32_t(written)))
        before.pop_back();
    // Every recorded breath comes back, the first one included.
    ASSERT_GE(before.size(), 7u);
    while (!after.empty() && after.front()->GetStart() + kSamples < before.front()->GetStart())
        after.erase(after.begin());
    ASSERT_GE(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const TBreath& r = *before[i];
        const TBreath& l = *after[i];
        SCOPED_TRACE("breath " + std::to_string(i));
        // Flow, pressures and the phase report times give the same breaths; only where the
        // monitor's and the encoder's phase reports differ may a breath boundary move a little.
        EXPECT_NEAR(l.GetStart(), r.GetStart(), kSamples);
        EXPECT_NEAR(l.GetEnd(), r.GetEnd(), kSamples);
        EXPECT_NEAR(l.GetEndOfInspiration(), r.GetEndOfInspiration(), kSamples);
        EXPECT_NEAR(l.GetTi(), r.GetTi(), kSamples / 256.0);
        EXPECT_NEAR(l.GetTe(), r.GetTe(), kSamples / 256.0);
        EXPECT_NEAR(l.GetPIP(), r.GetPIP(), kCmH2O);
        EXPECT_NEAR(l.GetPEEP(), r.GetPEEP(), kCmH2O);
        EXPECT_NEAR(l.GetPIF(), r.GetPIF(), kLpm);
        EXPECT_NEAR(l.GetPEF(), r.GetPEF(), kLpm);
        EXPECT_NEAR(l.GetPesSwing(), r.GetPesSwing(), kCmH2O);
        EXPECT_NEAR(l.GetPEEPiDyn(), r.GetPEEPiDyn(), kCmH2O);
        // The replay takes each sample's recorded volume, so the volumes are those recorded.
        EXPECT_EQ(l.GetVTi(), r.GetVTi());
        EXPECT_EQ(l.GetVTe(), r.GetVTe());
        if (!std::isnan(r.GetCstat())) {
            EXPECT_FLOAT_EQ(l.GetCstat(), r.GetCstat());
        }
        if (!std::isnan(r.GetCdyn())) {
            EXPECT_FLOAT_EQ(l.GetCdyn(), r.GetCdyn());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StudyRoundTrip,
    ::testing::Values(RoundTripCase{"lung_type5_vc", Source::Lung, 5, SyntheticLungParams::Mode::VolumeControl},
                      RoundTripCase{"simulator_type9_ps", Source::Simulator, 9,
                                    SyntheticLungParams::Mode::PressureSupport},
                      RoundTripCase{"simulator_type7_spont", Source::Simulator, 7,
                                    SyntheticLungParams::Mode::Spontaneous}),
    [](const auto& info) { return std::string(info.param.name); });
