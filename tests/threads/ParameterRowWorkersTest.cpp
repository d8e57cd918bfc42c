#include "app/ParameterRowWorkers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/StudyData.h"
#include "model/TBreath.h"

namespace {

// Analyses that no row here asks for.
struct UnusedAnalyses : IBreathReanalysis
{
    ProcessData& Processing() override { throw std::logic_error("not asked for"); }
    const ICapnographyResults* CapnographyResults() const override { return nullptr; }
};

// Holds every worker in the making of its analyses until opened: until then no worker can end.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void Pass()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void Open()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

long ThreadsOfThisProcess()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return std::distance(begin(tasks), end(tasks));
}

} // namespace

// Each worker builds analyses of its own before its first row: a worker for a breath that no
// worker gets would build them for nothing, and a machine with many processors must not start as
// many workers.
TEST(ParameterRowWorkers, StartsNoMoreWorkersThanRowsNorThanItsCap)
{
    const int cap = ParameterRowWorkers::kMaxWorkers;
    struct Case
    {
        int rows, asked, started;
    };
    const Case cases[] = {
        {3, 64, 3}, {1, 8, 1}, {0, 8, 0}, {40, 2, 2}, {40, 1, 1}, {500, 1000, cap}, {cap + 1, cap + 1, cap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.asked) + " workers asked");
        StudyData study;
        std::vector<TBreath*> breaths;
        for (int n = 0; n < c.rows; ++n) {
            auto* b = new TBreath(&study, 256u * n, 256u * (n + 1), n + 1, nullptr, study.GetLastBreath());
            study.AppendBreath(b);
            breaths.push_back(b);
        }
        Gate gate;
        const long before = ThreadsOfThisProcess();
        std::vector<std::string> taken;
        {
            ParameterRowWorkers pool(
                breaths, c.asked,
                [&gate] {
                    gate.Pass();
                    return std::make_unique<UnusedAnalyses>();
                },
                [](IBreathReanalysis&, TBreath& breath) { return std::to_string(breath.GetNumber()); });
            EXPECT_EQ(ThreadsOfThisProcess() - before, c.started);
            gate.Open();
            for (int i = 0; i < c.rows; ++i)
                taken.push_back(pool.TakeRow(size_t(i), {}).value_or("none"));
        }
        for (int i = 0; i < c.rows; ++i)
            EXPECT_EQ(taken[size_t(i)], std::to_string(i + 1));
    }
}
