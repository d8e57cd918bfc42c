// A load that the system refuses memory halfway through: the study is dropped and the load ends
// with a message, as one refused at the start, and the window goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "model/StudySignals.h"
#include "model/TDataBuffer.h"
#include "tests/fixtures/LungStudyFile.h"
#include "tests/fixtures/ReviewRig.h"
#include "tests/review/StudyImage.h"

namespace {

// The load fails (the system refuses memory) once it has told its progress so many times.
class FailingRig : public ReviewRig
{
public:
    FailingRig(int told, std::function<void()> fail_) : failAt(told), fail(std::move(fail_)) {}

protected:
    void SetLoadProgressText(const std::string& text) override
    {
        ReviewRig::SetLoadProgressText(text);
        if (++told == failAt)
            fail();
    }

private:
    const int failAt;
    const std::function<void()> fail;
    int told = 0;
};

// What the load leaves of a study it dropped: nothing, and the window usable.
void ExpectDropped(ReviewRig& rig)
{
    const ReviewRig::Events seen = rig.Seen();
    EXPECT_EQ(seen.dropped, 1);
    EXPECT_EQ(seen.finished, 1);
    EXPECT_EQ(seen.invalid, 0);
    EXPECT_EQ(rig.pipeline.GetSampleCount(), 0);
    EXPECT_EQ(rig.processData.GetSampleCount(), 0u);
    EXPECT_EQ(rig.loader.Reader().GetLoadedSampleCount(), 0u);
    EXPECT_EQ(rig.study.GetLiveSignals()->GetFlowBuffer()->GetCount(), 0u);
    EXPECT_EQ(rig.study.GetFirstBreath(), nullptr);
    EXPECT_FALSE(rig.study.HasEvents());
    EXPECT_FALSE(rig.processData.IsAnalysisSuspended());
}

// Loads the study under a data-size limit; exits with what it found.
[[noreturn]] void ChildLoadsUnderALimit(const std::string& path)
{
    ReviewRig rig;
    // 20 MB more than the process has now: far less than the study's channels.
    std::ifstream status("/proc/self/status");
    std::string word;
    uint64_t dataKb = 0;
    while (status >> word)
        if (word == "VmData:" && status >> dataKb)
            break;
    const rlim_t limit = rlim_t((dataKb + 20 * 1024) * 1024);
    const rlimit data{limit, limit};
    if (dataKb == 0 || ::setrlimit(RLIMIT_DATA, &data) != 0)
        ::_exit(10);
    rig.Load(path);
    const ReviewRig::Events seen = rig.Seen();
    if (seen.dropped != 1 || seen.finished != 1 || seen.message.find("could not be held whole") == std::string::npos)
        ::_exit(11);
    if (rig.study.GetLiveSignals()->GetFlowBuffer()->GetCount() != 0)
        ::_exit(12);
    // What the load took is free again.
    std::vector<char> room;
    try {
        room.resize(16u << 20, 1);
    } catch (const std::bad_alloc&) {
        ::_exit(13);
    }
    ::_exit(0);
}

} // namespace

TEST(StudyLoadMemory, AMemoryFailureHalfwayDropsTheStudyAndEndsTheLoadWithAMessage)
{
    constexpr int kSamples = 256 * 120;
    const std::string base = ::testing::TempDir() + "vant_refused_" + std::to_string(::getpid());
    ASSERT_TRUE(WriteLungStudyFile(base + ".vant", kSamples));
    {
        std::ofstream text(base + ".txt", std::ios::binary);
        text << "Time\tFlow\tVolume\tPaw\t\r\n";
        for (int i = 0; i < kSamples; ++i)
            text << i / 256.0 << "\t" << (i % 1024 < 340 ? 30 : -15) << "\t" << i % 1024 << "\t10.0\t\r\n";
    }
    const struct
    {
        const char* name;
        std::function<void()> fail;
        const char* title;
        std::string says; // after the file's name
        std::string ends; // of the message
    } failures[] = {
        {"memory refused", [] { throw std::bad_alloc(); }, "Study too long",
         " could not be held whole: the system refused more memory after ",
         "had been loaded. It was not loaded: close other programs and open it again."},
        // A fault of the program ends the load all the same.
        {"other failure", [] { throw std::logic_error("no such state"); }, "Study not loaded",
         " could not be loaded: no such state.", ""},
    };
    for (const char* ending : {".vant", ".txt"}) {
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(ending) + ", " + f.name);
            const std::string path = base + ending;
            FailingRig rig(40, f.fail);
            rig.Load(path);
            ExpectDropped(rig);
            const ReviewRig::Events seen = rig.Seen();
            EXPECT_GE(seen.progress.size(), 40u) << "the failure came halfway through";
            EXPECT_EQ(seen.title, f.title);
            EXPECT_EQ(seen.message.rfind("The study \"" + path + "\"" + f.says, 0), 0u) << seen.message;
            EXPECT_EQ(seen.message.substr(seen.message.size() - std::min(seen.message.size(), f.ends.size())), f.ends);
            EXPECT_EQ(seen.message.find(" after 0 samples "), std::string::npos);
        }
        std::remove((base + ending).c_str());
    }
}

// The system itself refuses the memory (a data-size limit, as under prlimit --data): the study
// that the header says is 4 M samples long is dropped, and the memory the load had taken is given
// back, so the window can go on.
TEST(StudyLoadMemory, TheMemoryOfARefusedStudyIsGivenBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory counts against the data-size limit";
#endif
    constexpr uint32_t kStored = 4000000;
    const std::string path = ::testing::TempDir() + "vant_limit_" + std::to_string(::getpid()) + ".vant";
    StudyImage image(0x6D, kStored);
    image.AddChannelPack(1000);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.bytes.data()), std::streamsize(image.bytes.size()));
    }
    // Room for every stored sample, without the bytes on the disk.
    ASSERT_EQ(::truncate(path.c_str(), off_t(47 + uint64_t(kStored) / 64 * (17 + 7 * 263))), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child never returns into the test framework.
        try {
            ChildLoadsUnderALimit(path);
        } catch (...) {
        }
        ::_exit(14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::remove(path.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit set, 11: not dropped with the message, 12: samples kept, "
                                         "13: memory not given back, 14: the load threw";
}
