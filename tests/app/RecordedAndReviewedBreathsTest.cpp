#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "analysis/CapnographyAnalysis.h"
#include "app/SignalTextFile.h"
#include "model/ParameterCatalogue.h"
#include "model/ProcessData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "review/SignalTextImport.h"
#include "tools/sim/MonitorSimulator.h"
#include "tests/fixtures/LiveEngines.h"
#include "tests/fixtures/ReviewEngines.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

namespace {

// The values compared: every id a breath has a value for, VTi, VTe, VT, MV, RSBI and Cdyn among them.
constexpr std::array<int, 37> kIds = {5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
                                      18,  19,  20,  21,  22,  23,  24,  25,  30,  100, 101, 102, 103,
                                      108, 109, 114, 115, 116, 117, 118, 119, 120, 121, 122};

// One breath as the acquisition program showed it when it ended: the parameter texts of the
// panels and the capnography window's value texts.
struct Shown
{
    uint32_t start = 0;
    std::array<std::string, kIds.size()> values;
    std::array<std::string, CapnographyAnalysis::kTextCount> capnography;
};

Shown TextsOf(TBreath& b, const CapnographyAnalysis& capnography)
{
    Shown s;
    s.start = b.GetStart();
    for (size_t i = 0; i < kIds.size(); ++i)
        s.values[i] = ParameterCatalogue::ParameterText(b, kIds[i]);
    s.capnography = capnography.Shown().texts;
    return s;
}

std::vector<TBreath*> CompleteBreaths(const StudyData& study)
{
    std::vector<TBreath*> list;
    for (TBreath* b = study.GetFirstBreath(); b && b->GetNext(); b = b->GetNext())
        list.push_back(b);
    return list;
}

// What the review program shows for each breath when it is selected. The live average passes over
// the breath that has just ended (its next inspiration is not known yet), so at breath n it holds
// the three breaths before; the review's average of those three is breath n - 1's with a count of
// three.
std::vector<Shown> ReviewTexts(ReviewRig& rig, CapnographyAnalysis& capnography)
{
    capnography.DownBreath();
    std::vector<Shown> shown;
    const std::vector<TBreath*> breaths = CompleteBreaths(rig.study);
    for (size_t i = 0; i < breaths.size(); ++i) {
        rig.processData.RecomputeBreath(breaths[i], true);
        Shown s = TextsOf(*breaths[i], capnography);
        rig.processData.RecomputeBreath(breaths[i > 0 ? i - 1 : 0], true);
        capnography.refreshParameters();
        s.capnography = capnography.Shown().texts;
        shown.push_back(s);
    }
    return shown;
}

// A value text within one unit of the last decimal the recording printed; "-" stays "-".
void ExpectWithinLastDecimal(const std::string& shown, const std::string& recorded, const std::string& what)
{
    if (!SignalTextImport::IsNumberWord(recorded) || !SignalTextImport::IsNumberWord(shown)) {
        EXPECT_EQ(shown, recorded) << what;
        return;
    }
    const size_t point = recorded.find_first_of(".,");
    const double unit = point == std::string::npos ? 1.0 : std::pow(10.0, -double(recorded.size() - point - 1));
    EXPECT_LE(std::abs(SignalTextImport::ParseDecimal(shown) - SignalTextImport::ParseDecimal(recorded)), unit * 1.001)
        << what << ": " << shown << " against " << recorded;
}

// Every breath of the recording against the review's: the same start, but for the samples a text
// file leaves out before it, and values that agree.
template <typename Agree>
void ExpectSameBreaths(const std::vector<Shown>& live, const std::vector<Shown>& reviewed, uint32_t leftOut,
                       Agree agree)
{
    // The file holds whole packs: the breaths that ended in them.
    ASSERT_GE(reviewed.size() + 1, live.size());
    for (size_t i = 0; i < live.size() && i < reviewed.size(); ++i) {
        const Shown& l = live[i];
        const Shown& r = reviewed[i];
        SCOPED_TRACE("breath " + std::to_string(i) + " at " + std::to_string(l.start));
        ASSERT_EQ(r.start + leftOut, l.start);
        for (size_t k = 0; k < kIds.size(); ++k)
            agree(r.values[k], l.values[k], "id " + std::to_string(kIds[k]));
        for (size_t k = 0; k < l.capnography.size(); ++k)
            agree(r.capnography[k], l.capnography[k], "capnography value " + std::to_string(k));
    }
}

struct Recording
{
    std::vector<Shown> breaths;
    bool recorded = false;
};

// The device simulator's stream with the CO2 of the same patient, through the acquisition parser,
// pipeline and writer. Start is pressed after `lead` samples of the stream; what each breath shows
// is taken as it ends.
Recording Record(const SyntheticLungParams& params, int lead, int samples, const std::string& path)
{
    Recording r;
    std::unique_ptr<CapnographyAnalysis> capnography;
    StudyRecorder::Options options;
    options.path = path + ".lead";
    options.capnography = [&capnography](StudyData* study) {
        capnography = std::make_unique<CapnographyAnalysis>(study, 100.0);
        return capnography.get();
    };
    StudyRecorder recorder(options);
    MonitorSimulator simulator(params);
    const auto play = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const std::vector<uint8_t> bytes = simulator.NextFrames(1);
            recorder.Bytes(bytes, simulator.LatestCo2());
        }
    };
    play(lead);
    // Start: a new study in the middle of the stream; the capnography forgets the old one.
    r.recorded = recorder.Restart(path);
    capnography->Reset();
    recorder.onBreathCompleted = [&] {
        // The main window's refresh of the capnography window, handed to the GUI thread.
        capnography->refreshParameters();
        r.breaths.push_back(TextsOf(*recorder.Study().GetLastBreath()->GetPrevious(), *capnography));
    };
    play(samples);
    recorder.Stop();
    std::remove(options.path.c_str());
    return r;
}

struct Case
{
    const char* name;
    SyntheticLungParams::Mode mode;
    double muscle;
    int lead;    // samples of the stream before Start
    int minutes; // recorded
    // The lung's capnogram is averaged (in pressure support its breaths carry no CO2 there).
    bool capnograms;
};

class RecordedAndReviewedBreaths : public ::testing::TestWithParam<Case>
{
};

} // namespace

// A study recorded from the device simulator with CO2 and loaded in the review program: every
// breath shows the values it showed while it was recorded, to the last printed decimal.
TEST_P(RecordedAndReviewedBreaths, ShowTheSameValues)
{
    const Case& c = GetParam();
    SyntheticLungParams params;
    params.deviceType = 9;
    params.mode = c.mode;
    params.muscleAmplitude = c.muscle;
    const std::string base = ::testing::TempDir() + "recorded_" + c.name + "_" + std::to_string(::getpid());
    const Recording live = Record(params, c.lead, c.minutes * 60 * 256, base + ".vant");
    ASSERT_TRUE(live.recorded);
    ASSERT_GE(live.breaths.size(), size_t(c.minutes * 12));

    ReviewEngines engines;
    ReviewRig review(engines.CapnographyEngines());
    review.Load(base + ".vant");
    ASSERT_EQ(review.Seen().message, "");
    const std::vector<Shown> reviewed = ReviewTexts(review, *engines.capnography);

    ExpectSameBreaths(live.breaths, reviewed, 0, [](const std::string& shown, const std::string& recorded,
                                                     const std::string& what) { EXPECT_EQ(shown, recorded) << what; });
    int capnograms = 0;
    for (const Shown& l : live.breaths)
        capnograms += l.capnography[CapnographyAnalysis::kVDawText] != "-";
    if (c.capnograms) {
        EXPECT_GT(capnograms, int(live.breaths.size()) - 5) << "capnography is computed";
    }
    std::remove((base + ".vant").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Patients, RecordedAndReviewedBreaths,
    ::testing::Values(
        Case{"vc_start_in_expiration", SyntheticLungParams::Mode::VolumeControl, 0.0, 256 * 30 + 600, 5, true},
        Case{"vc_start_in_inspiration", SyntheticLungParams::Mode::VolumeControl, 0.0, 256 * 30 + 250, 2, true},
        Case{"ps", SyntheticLungParams::Mode::PressureSupport, 6.0, 256 * 20 + 37, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The same study exported as a signal text file from the review program and imported again: every
// breath shows its recorded values within the rounding of the text.
TEST(RecordedAndReviewedBreathsText, ShowTheSameValuesWithinTheRoundingOfTheText)
{
    SyntheticLungParams params;
    params.deviceType = 9;
    const std::string base = ::testing::TempDir() + "recorded_text_" + std::to_string(::getpid());
    const Recording live = Record(params, 256 * 30 + 600, 5 * 60 * 256, base + ".vant");
    ASSERT_TRUE(live.recorded);

    ReviewRig review;
    review.Load(base + ".vant");
    SignalTextFile signals;
    ASSERT_EQ(signals.WriteSignalFile(base + ".txt", review.study, 16.0), SignalTextFile::Outcome::Written);
    ReviewEngines engines;
    ReviewRig text(engines.CapnographyEngines());
    text.Load(base + ".txt");
    ASSERT_EQ(text.Seen().message, "");
    const std::vector<Shown> imported = ReviewTexts(text, *engines.capnography);
    // The file's rows begin at sample 5: the imported study is 4 samples shorter at its start.
    ExpectSameBreaths(live.breaths, imported, SignalTextFile::kFirstSample - 1, ExpectWithinLastDecimal);
    for (const char* s : {".vant", ".txt"})
        std::remove((base + s).c_str());
}

namespace {

// What the per-breath analyses gave a breath: pressure-time products and work of breathing.
struct Analysed
{
    uint32_t start = 0;
    std::array<double, 4> values{};
};

Analysed AnalysedBy(const TBreath& b, const ProcessData& p)
{
    return {b.GetStart(), {p.GetPtpSystem(), p.GetPtpPatient(), p.GetWobInsp(), p.GetWobElast()}};
}

} // namespace

// The acquisition program keeps the newest three million samples: here a small capacity stands for
// it, so the channels drop their older half every 39 s of a seven-minute recording. Every breath is
// still analysed as it ends (its parameters, the loops, the pressure-time products, the work of
// breathing, the stress index and the capnography), and the study file holds every sample: the
// review program shows each breath as it was recorded.
TEST(RecordedAndReviewedBreathsPastTheHalving, EveryBreathIsAnalysedAndTheFileIsWhole)
{
    constexpr uint32_t kCapacity = 20000;
    constexpr int kSeconds = 7 * 60;
    const std::string base = ::testing::TempDir() + "halving_" + std::to_string(::getpid());
    SyntheticLungParams params;
    params.deviceType = 9;

    LiveEngines live(true, kCapacity);
    StudyRecorder::Options options;
    options.path = base + ".vant";
    options.signalCapacity = kCapacity;
    live.Feed(options, 100.0);
    StudyRecorder recorder(options);
    ASSERT_TRUE(recorder.Started());
    std::vector<Shown> shown;
    std::vector<Analysed> analysed;
    size_t loopPoints = 0;
    recorder.onBreathCompleted = [&] {
        live.capnography->refreshParameters();
        TBreath& ended = *recorder.Study().GetLastBreath()->GetPrevious();
        shown.push_back(TextsOf(ended, *live.capnography));
        analysed.push_back(AnalysedBy(ended, recorder.Processor()));
        loopPoints = live.loops.Geometry(LoopsAnalysis::kFlowVolume).TakeLoops(400, 400).previous.size();
    };
    MonitorSimulator simulator(params);
    for (int i = 0; i < kSeconds * 256; ++i)
        recorder.Bytes(simulator.NextFrames(1), simulator.LatestCo2());
    recorder.Stop();

    const TDataBuffer& flow = *recorder.Study().GetLiveSignals()->GetFlowBuffer();
    ASSERT_GE(flow.Offset(), 8 * flow.Half()) << "the channels have halved";
    ASSERT_GE(shown.size(), size_t(kSeconds / 4 - 2));
    for (size_t i = 0; i < shown.size(); ++i) {
        if (analysed[i].start < kCapacity)
            continue;
        SCOPED_TRACE("breath at " + std::to_string(analysed[i].start));
        // The breath's own values.
        for (size_t k = 0; k < 12; ++k) {
            EXPECT_NE(shown[i].values[k], "-") << "id " << kIds[k];
        }
        for (double v : analysed[i].values)
            EXPECT_FALSE(std::isnan(v));
        EXPECT_NE(shown[i].capnography[CapnographyAnalysis::kVDawText], "-");
    }
    // The last loop is a whole breath; the stress index was fitted after the halvings.
    EXPECT_GT(loopPoints, 900u);
    EXPECT_FALSE(std::isnan(live.stressIndex.PawFit().b));

    ReviewEngines engines;
    ReviewRig review(engines.CapnographyEngines());
    review.Load(base + ".vant");
    EXPECT_EQ(review.Seen().message, "");
    EXPECT_EQ(review.pipeline.GetSampleCount(), kSeconds * 256 / 64 * 64);
    const std::vector<Shown> reviewed = ReviewTexts(review, *engines.capnography);
    ExpectSameBreaths(shown, reviewed, 0, [](const std::string& shown, const std::string& recorded,
                                           const std::string& what) { EXPECT_EQ(shown, recorded) << what; });
    // From the second breath: early in the first inspiration the replayed volume lies a few ml off
    // the recorded one until the replay has its first breath's baseline, whatever the capacity.
    std::vector<TBreath*> breaths = CompleteBreaths(review.study);
    for (size_t i = 1; i < breaths.size() && i < analysed.size(); ++i) {
        review.processData.RecomputeBreath(breaths[i], true);
        const Analysed r = AnalysedBy(*breaths[i], review.processData);
        for (size_t k = 0; k < r.values.size(); ++k)
            EXPECT_NEAR(r.values[k], analysed[i].values[k], 1e-9) << "breath " << i << " value " << k;
    }
    std::remove((base + ".vant").c_str());
}
