/*
 * Builds the export rows of a list of breaths on several worker threads and hands them back one at
 * a time, in breath order, to the thread that writes the file. Each Worker is a TThread that makes
 * its own analyses and then loops in Work, taking the next breath index under the shared mutex. It
 * stores each finished row in the slot for that breath and signals the condition variable. TakeRow
 * waits on that signal for its slot. One failure index and one exception are shared by all
 * threads: they stop the workers from taking further rows, and TakeRow rethrows the exception.
 */
#include "app/ParameterRowWorkers.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "platform/TThread.h"

namespace {

constexpr size_t kNoRow = std::numeric_limits<size_t>::max();
// How often a wait for a row asks whether to stop.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

} // namespace

class ParameterRowWorkers::Worker : public TThread
{
public:
    static constexpr const char* kThreadName = "exportRowTh";

    explicit Worker(ParameterRowWorkers& owner_) : owner(owner_) {}
    // Terminate asks the loop in Work to end after its current row, and WaitFor joins the thread,
    // so a Worker is never destroyed while it still uses its owner.
    ~Worker() override
    {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override
    {
        NameThreadForDebugging(kThreadName);
        // The whole life of the thread is spent in the owner's loop; the thread ends when Work
        // returns.
        owner.Work(*this);
    }

private:
    ParameterRowWorkers& owner;
};

ParameterRowWorkers::ParameterRowWorkers(std::vector<TBreath*> breaths_, int workerCount, Analyses analyses_,
                                         MakeRow makeRow_)
    : breaths(std::move(breaths_)), analyses(std::move(analyses_)), makeRow(std::move(makeRow_)),
      rows(breaths.size()), failedRow(kNoRow)
{
    // A worker without a row would build its analyses for nothing.
    const size_t count = std::min({static_cast<size_t>(std::max(workerCount, 0)), breaths.size(),
                                   static_cast<size_t>(kMaxWorkers)});
    for (size_t i = 0; i < count; ++i)
        workers.push_back(std::make_unique<Worker>(*this));
    for (auto& worker : workers)
        worker->Start();
}

ParameterRowWorkers::~ParameterRowWorkers()
{
    // Every worker is told to stop before any is joined, so all of them wind down at once; clear
    // then runs each Worker destructor, which joins its thread.
    for (auto& worker : workers)
        worker->Terminate();
    workers.clear();
}

void ParameterRowWorkers::Work(Worker& self)
{
    std::unique_ptr<IBreathReanalysis> own;
    try {
        own = analyses();
    } catch (...) {
        // Row 0 as the failure index makes TakeRow throw for every row that is not ready yet.
        Fail(0, std::current_exception());
        return;
    }
    while (!self.Terminated()) {
        size_t i;
        {
            std::lock_guard lock(mutex);
            // The second test stops handing out rows once a row has failed; rows below the failed
            // one have already been taken and are still finished.
            if (next >= breaths.size() || next > failedRow)
                return;
            i = next++;
        }
        try {
            std::string row = makeRow(*own, *breaths[i]);
            std::lock_guard lock(mutex);
            rows[i] = std::move(row);
        } catch (...) {
            Fail(i, std::current_exception());
            return;
        }
        // Notifying outside the lock spares a waiting TakeRow from waking only to block on the
        // mutex again.
        ready.notify_all();
    }
}

void ParameterRowWorkers::Fail(size_t row, std::exception_ptr error)
{
    {
        std::lock_guard lock(mutex);
        // Only the lowest failed row is kept, because TakeRow reaches rows in order and must
        // report the first one that cannot be made.
        if (row < failedRow) {
            failedRow = row;
            failure = std::move(error);
        }
    }
    ready.notify_all();
}

std::optional<std::string> ParameterRowWorkers::TakeRow(size_t i, const std::function<bool()>& stop)
{
    std::unique_lock lock(mutex);
    // The loop waits while the row is missing and no row at or before i has failed. It wakes on
    // each stored row or failure, or after kStopPoll at the latest, so that stop is asked again.
    while (!rows[i] && failedRow > i) {
        if (stop && stop())
            return std::nullopt;
        ready.wait_for(lock, kStopPoll);
    }
    if (!rows[i])
        std::rethrow_exception(failure);
    // Taking the row leaves its slot empty, which frees the string as soon as the caller is done
    // with it.
    std::optional<std::string> row = std::exchange(rows[i], std::nullopt);
    return row;
}
