#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

class TBreath;

// Minute-by-minute trends of six breath parameters. The values of each minute of samples are summed,
// the finished minute's averages over its breaths go to rings that hold the last 24 hours, and the
// last 60 finished minutes are shown.
//
// Positions are program-wide sample indices: the samples of the earlier studies plus the position
// within the present one, so a new study continues the minute count where it stood. Nothing clears
// the rings. Every call takes the lock: the feed may come from any thread, the window reads on the
// GUI thread.
class TrendsAnalysis
{
public:
    // The order of the rings.
    enum Series
    {
        kVT,
        kPEEP,
        kRR,
        kRSBI,
        kCdyn,
        kPIP,
        kSeriesCount
    };
    static constexpr uint64_t kMinuteLength = 15360;
    static constexpr int kRingMinutes = 1440;
    static constexpr int kShownMinutes = 60;
    // One call with this id per breath counts the breath; its value is not used.
    static constexpr unsigned kBreathId = 12;

    // What the charts show: bar i of every series is minute firstMinute + i.
    struct Frame
    {
        uint64_t firstMinute = 0;
        std::array<std::array<double, kShownMinutes>, kSeriesCount> values{};
        bool operator==(const Frame&) const = default;
    };

    TrendsAnalysis() = default;
    TrendsAnalysis(const TrendsAnalysis&) = delete;
    TrendsAnalysis& operator=(const TrendsAnalysis&) = delete;

    // The ring of a parameter id (5 RR, 6 RSBI, 8 VT, 14 PEEP, 17 PIP, 21 Cdyn), -1 for any other.
    static int SeriesOfId(unsigned id);

    // One value at a program-wide sample position. When the position's minute lies past the
    // current one, the current minute is finished first: its averages go to its own ring slot,
    // every minute skipped over gets zeros, and the position's minute becomes the current one.
    // A value that was not computed (NaN) is left out of its average.
    void AddValue(unsigned id, uint64_t sampleIndex, double value);

    // What the trends take of a completed breath. Taken on the thread that finished the breath, it
    // can be handed to another thread without keeping a pointer into the study.
    struct BreathValues
    {
        uint32_t start = 0;
        float rr, rsbi, vt, peep, pip, cdyn;
    };
    static BreathValues ValuesOf(const TBreath& breath);

    // A completed breath of the present study: its six values (the ones not computed left out),
    // then the breath count, all at the program-wide position of its start.
    void AddBreath(const BreathValues& breath);
    void AddBreath(const TBreath& breath) { AddBreath(ValuesOf(breath)); }
    // The study that ends had this many samples: the next study's positions follow them, and never
    // fall back behind a breath already added.
    void NewStudy(uint64_t endedStudySamples);
    // Forgets every value, as at program start: the review drops a study it could not hold.
    void Clear();
    // The program-wide position of a sample index of the present study.
    uint64_t ProgramPosition(uint32_t studyIndex) const;

    uint64_t CurrentMinute() const;
    // Breaths counted in the current minute.
    int BreathCount() const;
    // The ring slot that holds a minute (minute mod 1440).
    double RingValue(Series series, uint64_t minute) const;

    // True once after each change (and at the start).
    bool TakePending() { return pending.exchange(false, std::memory_order_acq_rel); }
    Frame Shown() const;

private:
    void AddValueLocked(unsigned id, uint64_t sampleIndex, double value);
    void FinishMinuteLocked();
    uint64_t ProgramPositionLocked(uint32_t studyIndex) const;

    std::atomic<bool> pending{true};
    mutable std::mutex lock;
    std::array<double, kSeriesCount> sums{};
    std::array<int, kSeriesCount> counts{};
    int breathCount = 0;
    uint64_t currentMinute = 0;
    std::array<std::array<double, kRingMinutes>, kSeriesCount> rings{};
    uint64_t studyBase = 0;
    // The position of the last breath added; 0 before the first.
    uint64_t lastBreathPosition = 0;
    bool anyBreath = false;
};
