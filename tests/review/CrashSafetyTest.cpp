// A recording that ends without Stop (the acquisition program killed, the machine off) leaves whole
// packs and a header count of 0: the review program loads it up to its last whole pack.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fixtures/ReviewRig.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"
#include "tests/fixtures/TestStudyReader.h"

namespace {

constexpr int kPacksBeforeKill = 20;

// Records a lung into path until it is killed; a byte on ready once kPacksBeforeKill packs are out.
[[noreturn]] void RecordUntilKilled(const std::string& path, int ready)
{
    StudyRecorder recorder(path);
    if (!recorder.Started())
        ::_exit(2);
    SyntheticLungParams params;
    params.deviceType = 5;
    SyntheticLung lung(params);
    recorder.Announce(params.deviceType);
    for (long k = 1;; ++k) {
        recorder.Frame(lung.Next());
        if (k == 64 * kPacksBeforeKill + 1) {
            recorder.WaitWritten();
            const char byte = 1;
            if (::write(ready, &byte, 1) != 1)
                ::_exit(3);
        }
    }
}

} // namespace

TEST(CrashSafety, ARecordingKilledWithoutStopLoadsUpToItsLastWholePack)
{
    // Killed at once, and a little later, so that the kill meets the writer at different points.
    for (const int delayMicroseconds : {0, 300, 2000, 9000}) {
        SCOPED_TRACE(delayMicroseconds);
        const std::string path = ::testing::TempDir() + "vant_killed_" + std::to_string(::getpid()) + "_" +
                                 std::to_string(delayMicroseconds) + ".vant";
        std::remove(path.c_str());
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            RecordUntilKilled(path, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool recording = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::usleep(delayMicroseconds);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(recording) << "the recording child ended with " << status;
        ASSERT_TRUE(WIFSIGNALED(status));

        const std::vector<uint8_t> bytes = TestStudyReader::LoadFile(path);
        const TestStudyReader file(bytes);
        EXPECT_EQ(file.header.sampleCount, 0u); // never stopped
        ASSERT_GE(file.packs.size(), size_t{kPacksBeforeKill});
        size_t whole = 47;
        for (const TestStudyReader::PackImage& p : file.packs)
            whole += p.bytes;

        ReviewRig rig;
        const ReviewRig::Events seen = rig.LoadAndRemove(path);
        EXPECT_EQ(seen.finished, 1);
        EXPECT_EQ(seen.invalid, 0);
        EXPECT_EQ(rig.pipeline.GetSampleCount(), static_cast<int>(64 * file.packs.size()));
        // Whole packs load silently; a pack cut short by the kill is told.
        if (whole == bytes.size()) {
            EXPECT_EQ(seen.message, "");
        } else {
            EXPECT_NE(seen.message.find("ends inside a pack"), std::string::npos) << seen.message;
        }
    }
}
