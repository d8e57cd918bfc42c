#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/SignalTextFile.h"
#include "model/StudySignals.h"
#include "model/TDataBuffer.h"
#include "tests/fixtures/FileContents.h"
#include "tests/fixtures/ReviewRig.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tests/fixtures/TestStudyReader.h"
#include "tools/sim/MonitorSimulator.h"
#include "tools/sim/SyntheticLung.h"

namespace {

// The volume channel of a study as it holds it, sample 0 first.
std::vector<int> VolumeSamples(const StudyData& study)
{
    const TDataBuffer& volume = *study.GetShownSignals()->GetVolumeBuffer();
    std::vector<int> samples;
    for (uint32_t index = 1; index <= volume.GetCount(); ++index)
        samples.push_back(index == volume.GetCount() ? volume.GetLast() : volume.GetAt(index));
    return samples;
}

// The volume the study file holds for every sample, in ml.
std::vector<int> RecordedVolumes(const std::string& path)
{
    const TestStudyReader file(TestStudyReader::LoadFile(path));
    EXPECT_EQ(file.error, "");
    std::vector<int> samples;
    for (const TestStudyReader::PackImage& pack : file.packs)
        for (size_t j = 0; j < 64; ++j)
            samples.push_back(pack.records.at(1).I32(j) / 1000);
    return samples;
}

// The volume field (the third) of every line after the export's seven header lines.
std::vector<int> VolumeColumn(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::vector<int> column;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 7)
            continue;
        const size_t flow = line.find('\t') + 1;
        const size_t volume = line.find('\t', flow) + 1;
        column.push_back(std::stoi(line.substr(volume, line.find('\t', volume) - volume)));
    }
    return column;
}

// The first sample from `from` on where two curves differ, or -1.
long FirstDifference(const std::vector<int>& a, const std::vector<int>& b, size_t from = 0)
{
    for (size_t i = from; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return long(i);
    return -1;
}

} // namespace

// A study started inside a breath, on the monitor's own volume (the simulated monitor starts at the
// end of an inspiration, with a lung that never empties): its first inspiration start re-zeroes the
// recorded volume once, by several hundred ml. The review
// replays that volume as recorded at every sample, the first breath included; so do the exported
// signals and the signal text file imported from them.
TEST(RecordedVolumeReplay, AStudyBegunInsideABreathIsReplayedWithTheVolumeItRecorded)
{
    const std::string base = ::testing::TempDir() + "recordedvolume_" + std::to_string(::getpid());
    SyntheticLungParams params;
    params.deviceType = 9;
    params.mode = SyntheticLungParams::Mode::PressureSupport;
    params.compliance = 190;
    params.muscleAmplitude = 8;
    {
        StudyRecorder recorder(base + ".vant");
        ASSERT_TRUE(recorder.Started());
        SyntheticLung lung(params);
        MonitorSimulator simulator(params);
        for (int i = 0; i < 20 * 256; ++i)
            recorder.Bytes(simulator.NextFrames(1), lung.Next().co2Value);
        recorder.Stop();
    }
    const std::vector<int> recorded = RecordedVolumes(base + ".vant");
    ASSERT_GT(recorded.size(), 19u * 256);
    // What the study is meant to be: far from 0 at its start, re-zeroed at its first breath start.
    ASSERT_GT(recorded.front(), 500);
    size_t step = 1;
    while (step < recorded.size() && recorded[step - 1] - recorded[step] < 300)
        ++step;
    ASSERT_LT(step, size_t(5 * 256)) << "the first inspiration start re-zeroes the recorded volume";

    ReviewRig review;
    review.Load(base + ".vant");
    std::remove((base + ".vant").c_str());
    ASSERT_EQ(review.Seen().message, "");
    const std::vector<int> replayed = VolumeSamples(review.study);
    ASSERT_EQ(replayed.size(), recorded.size());
    EXPECT_EQ(FirstDifference(replayed, recorded), -1) << "replayed against recorded volume";

    // The export begins at its fifth sample, inside the first breath.
    SignalTextFile signals;
    ASSERT_EQ(signals.WriteSignalFile(base + ".txt", review.study, 16.0), SignalTextFile::Outcome::Written);
    const std::vector<int> exported = VolumeColumn(FileContents(base + ".txt"));
    const size_t unwritten = SignalTextFile::kFirstSample - 1;
    ASSERT_EQ(exported.size(), recorded.size() - unwritten);
    EXPECT_EQ(FirstDifference(exported, std::vector<int>(recorded.begin() + long(unwritten), recorded.end())), -1)
        << "exported against recorded volume";

    ReviewRig imported;
    imported.Load(base + ".txt");
    std::remove((base + ".txt").c_str());
    ASSERT_EQ(imported.Seen().message, "");
    EXPECT_EQ(FirstDifference(VolumeSamples(imported.study), exported), -1) << "imported against exported volume";
}
