#pragma once
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/AnalysisInterfaces.h"

class TBreath;

// The rows of the parameters file for a list of breaths, made on several worker threads, each with
// analyses of its own, and taken in order by the thread that writes the file. Each worker takes the
// next breath that no worker has yet, so the rows come roughly in order.
//
// The breaths' own values must be computed already: the workers only read the study.
class ParameterRowWorkers
{
public:
    // One worker's analyses; called on that worker's thread.
    using Analyses = std::function<std::unique_ptr<IBreathReanalysis>()>;
    // The row of a breath, recomputed with the given analyses.
    using MakeRow = std::function<std::string(IBreathReanalysis& analyses, TBreath& breath)>;

    // A row takes some 8 ms of recomputing, so this many workers export a 3-hour study (about 3,900
    // breaths) in about 2 s; more would save little, while each holds analyses of its own (about
    // 1.2 MB) and takes a processor from the program's other threads and the rest of the machine.
    static constexpr int kMaxWorkers = 16;

    // Starts as many workers as asked, but no more than there are breaths, nor than kMaxWorkers.
    ParameterRowWorkers(std::vector<TBreath*> breaths, int workers, Analyses analyses, MakeRow makeRow);
    // Stops the workers between two rows and joins them.
    ~ParameterRowWorkers();
    ParameterRowWorkers(const ParameterRowWorkers&) = delete;
    ParameterRowWorkers& operator=(const ParameterRowWorkers&) = delete;

    // Waits for the row of breath i; rows are taken once each, in order. Nothing when stop says so
    // meanwhile (it is asked every few milliseconds). An exception of a worker on this row, or
    // while it made its analyses, is thrown here.
    std::optional<std::string> TakeRow(size_t i, const std::function<bool()>& stop);

private:
    class Worker;
    friend class Worker;

    // Worker threads.
    void Work(Worker& self);
    void Fail(size_t row, std::exception_ptr error);

    const std::vector<TBreath*> breaths;
    const Analyses analyses;
    const MakeRow makeRow;

    std::mutex mutex;
    std::condition_variable ready;
    size_t next = 0;
    std::vector<std::optional<std::string>> rows;
    // The first row no worker could make (0 when one could not even make its analyses).
    size_t failedRow;
    std::exception_ptr failure;

    std::vector<std::unique_ptr<Worker>> workers;
};
