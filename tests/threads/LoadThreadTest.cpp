/*
 * Drives TLoadThread against study files written to temporary paths, with a ReviewRig standing in
 * for the review window that receives what the loader hands over. Each test writes a file, points
 * the rig's loader at it and starts the thread. It then waits for the thread, stops it before it
 * begins, or polls the loader's progress counters from this thread until Finished holds. The
 * checks read the worker's thread name, the finished and invalid hand-overs the rig saw, and the
 * samples the pipeline ends with. Each file is removed only after its thread is joined.
 */
#include "review/TLoadThread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <pthread.h>
#include <string>

#include "tests/fixtures/ReviewRig.h"
#include "tests/review/StudyImage.h"

namespace {

// Remembers the thread that a load's first hand-over came from.
struct NamingRig : ReviewRig
{
    // Filled only on the first call, so it keeps the name of the thread that made the load's first
    // hand-over.
    std::string threadName;
    void SetDrawingSuspended(bool suspended) override
    {
        // Sixteen bytes is the Linux limit for a thread name with its terminating null;
        // zero-filled, the buffer still reads as an empty name if the call fails.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        if (threadName.empty())
            threadName = name;
        ReviewRig::SetDrawingSuspended(suspended);
    }
};

std::string StudyOfPacks(int packs)
{
    StudyImage image;
    for (int i = 0; i < packs; ++i)
        image.AddChannelPack(1000 * (i % 7) - 3000);
    return WriteTempFile(image.bytes);
}

} // namespace

TEST(TLoadThread, LoadsOnItsOwnNamedThreadAndHandsTheEndOver)
{
    const std::string path = StudyOfPacks(50);
    NamingRig rig;
    rig.loader.SetStudyFile(path, StudyLoader::FileKind::Binary);
    {
        TLoadThread thread;
        thread.SetForm(&rig.loader);
        thread.Start();
        thread.WaitFor();
        EXPECT_EQ(thread.FatalException(), nullptr);
    }
    std::remove(path.c_str());
    EXPECT_EQ(rig.threadName, "loadTh");
    EXPECT_EQ(rig.Seen().finished, 1);
    // Fifty packs of 64 samples each, as the check expects: 3200 samples.
    EXPECT_EQ(rig.pipeline.GetSampleCount(), 50 * 64);
}

// At program exit the loader is stopped and joined; the window, going away, gets nothing.
TEST(TLoadThread, StoppedLoadHandsNothingOver)
{
    const std::string path = StudyOfPacks(20);
    ReviewRig rig;
    rig.loader.SetStudyFile(path, StudyLoader::FileKind::Binary);
    {
        TLoadThread thread;
        thread.SetForm(&rig.loader);
        // Stopping before Start means the load never hands anything over, which the checks below
        // rely on.
        thread.Terminate();
        thread.Start();
    } // the destructor joins
    std::remove(path.c_str());
    EXPECT_EQ(rig.Seen().finished, 0);
    EXPECT_EQ(rig.Seen().invalid, 0);
    EXPECT_EQ(rig.pipeline.GetSampleCount(), 0);
}

// The GUI thread reads the load's progress while the loader writes it.
TEST(TLoadThread, ProgressIsReadableWhileLoading)
{
    const std::string path = StudyOfPacks(200);
    ReviewRig rig;
    rig.loader.SetStudyFile(path, StudyLoader::FileKind::Binary);
    TLoadThread thread;
    thread.SetForm(&rig.loader);
    thread.Start();
    uint32_t last = 0;
    bool monotonic = true;
    while (!thread.Finished()) {
        const uint32_t n = rig.loader.Reader().GetLoadedSampleCount();
        // Each reading must be at least the previous one and a multiple of 64, so progress moves
        // by whole packs only.
        monotonic = monotonic && n >= last && n % 64 == 0;
        last = n;
        (void)rig.loader.Reader().GetByteCounter();
        (void)rig.Seen();
    }
    // Finished was seen; this join is needed before the file is removed and the final count read.
    thread.WaitFor();
    std::remove(path.c_str());
    EXPECT_TRUE(monotonic);
    // 200 packs of 64 samples: 12800.
    EXPECT_EQ(rig.loader.Reader().GetLoadedSampleCount(), 200u * 64);
}

// A signal text file loads on the same thread, its progress read by the GUI thread meanwhile.
TEST(TLoadThread, LoadsASignalTextFileWhileItsProgressIsRead)
{
    std::string text = "Time\tFlow\tVolume\tPaw\tPes\tPtpulm\tPga\tPtdiaf\tCO2\t\r\n"
                       "Sec\tl/min\tml\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tmmHg\t\r\n";
    // Two header lines, then 20000 rows; i % 40 - 20 with ".5" appended gives flows from "-20.5"
    // up to "19.5".
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i) + "\t" + std::to_string(i % 40 - 20) + ".5\t0\t10.0\t2.0\t8.0\t3.0\t1.0\t38.0\t\r\n";
    const std::string path = WriteTempFile(std::vector<uint8_t>(text.begin(), text.end()), "signals.txt");
    ReviewRig rig;
    rig.loader.SetStudyFile(path, StudyLoader::FileKind::Text);
    TLoadThread thread;
    thread.SetForm(&rig.loader);
    thread.Start();
    uint64_t lastBytes = 0, lastRows = 0;
    bool monotonic = true;
    while (!thread.Finished()) {
        const SignalTextImport& import = rig.loader.TextImport();
        const uint64_t bytes = import.GetByteCounter(), rows = import.GetReplayedRows();
        // Besides growing, the byte counter must never pass the file's length.
        monotonic = monotonic && bytes >= lastBytes && rows >= lastRows && bytes <= import.GetFileLength();
        lastBytes = bytes;
        lastRows = rows;
        (void)import.GetLayout();
        (void)rig.Seen();
    }
    thread.WaitFor();
    std::remove(path.c_str());
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(rig.Seen().finished, 1);
    EXPECT_EQ(rig.Seen().message, "");
    // One sample per data row, the two header lines excluded.
    EXPECT_EQ(rig.pipeline.GetSampleCount(), 20000);
}
