/*
 * Turns breath parameter values into per-minute averages held in day-long rings. AddBreath maps a
 * breath's study-relative start to a program-wide position, and every value then goes through
 * AddValueLocked, which finishes the current minute whenever a position lands in a later one.
 * FinishMinuteLocked writes the averages to the slot of minute mod 1440 and clears the
 * accumulators. NewStudy and Clear move or reset the base that positions are built from, and Shown
 * copies the finished minutes out for the charts. All state sits behind one mutex, and pending is
 * set only after it is released.
 */
#include "analysis/TrendsAnalysis.h"

#include <algorithm>
#include <cmath>

#include "model/TBreath.h"

int TrendsAnalysis::SeriesOfId(unsigned id)
{
    switch (id) {
    case 8:
        return kVT;
    case 14:
        return kPEEP;
    case 5:
        return kRR;
    case 6:
        return kRSBI;
    case 21:
        return kCdyn;
    case 17:
        return kPIP;
    default:
        return -1;
    }
}

void TrendsAnalysis::AddValue(unsigned id, uint64_t sampleIndex, double value)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        AddValueLocked(id, sampleIndex, value);
    }
    pending.store(true, std::memory_order_release);
}

void TrendsAnalysis::AddValueLocked(unsigned id, uint64_t sampleIndex, double value)
{
    // Example: position 30720 / 15360 gives minute 2. A position in a minute earlier than the
    // current one skips the switch and is summed into the current minute.
    const uint64_t minute = sampleIndex / kMinuteLength;
    // Example: current minute 0 and a value at minute 2. Minute 0 is finished into slot 0, skipped
    // is 1 so slot 1 is zeroed, and minute 2 becomes current.
    if (minute > currentMinute) {
        FinishMinuteLocked();
        // A gap of a day or more leaves every slot empty.
        const uint64_t skipped = std::min<uint64_t>(minute - currentMinute - 1, kRingMinutes);
        for (uint64_t k = 1; k <= skipped; ++k)
            for (auto& ring : rings)
                ring[(currentMinute + k) % kRingMinutes] = 0;
        currentMinute = minute;
    }
    // The breath marker is checked after the minute switch, so it counts toward the minute of its
    // own position. Its value is ignored.
    if (id == kBreathId) {
        ++breathCount;
        return;
    }
    const int series = SeriesOfId(id);
    if (series < 0 || std::isnan(value))
        return;
    sums[series] += value;
    ++counts[series];
}

void TrendsAnalysis::FinishMinuteLocked()
{
    // Each average is over the breaths that gave the value, so a breath without it does not pull
    // the minute towards zero.
    const size_t slot = currentMinute % kRingMinutes;
    for (int s = 0; s < kSeriesCount; ++s)
        rings[s][slot] = counts[s] > 0 ? sums[s] / counts[s] : 0.0;
    sums.fill(0);
    counts.fill(0);
    // The breath count is per minute and restarts with each finished minute.
    breathCount = 0;
}

TrendsAnalysis::BreathValues TrendsAnalysis::ValuesOf(const TBreath& b)
{
    return {b.GetStart(), b.GetRR(), b.GetRSBI(), b.GetVT(), b.GetPEEP(), b.GetPIP(), b.GetCdyn()};
}

void TrendsAnalysis::AddBreath(const BreathValues& b)
{
    // All six values and the breath marker share one position, so only the first of these calls
    // can switch the minute.
    const std::pair<unsigned, float> values[] = {{5, b.rr},   {6, b.rsbi}, {8, b.vt},
                                                 {14, b.peep}, {17, b.pip}, {21, b.cdyn}};
    {
        std::lock_guard<std::mutex> guard(lock);
        const uint64_t position = ProgramPositionLocked(b.start);
        for (const auto& [id, value] : values)
            AddValueLocked(id, position, value);
        AddValueLocked(kBreathId, position, 0.0);
        lastBreathPosition = position;
        anyBreath = true;
    }
    pending.store(true, std::memory_order_release);
}

void TrendsAnalysis::NewStudy(uint64_t endedStudySamples)
{
    std::lock_guard<std::mutex> guard(lock);
    studyBase += endedStudySamples;
    // Example: a base of 0 plus 5000 ended samples gives 5000, but a last breath at 5200 raises
    // the base to 5201.
    if (anyBreath)
        studyBase = std::max(studyBase, lastBreathPosition + 1);
}

void TrendsAnalysis::Clear()
{
    std::lock_guard<std::mutex> guard(lock);
    sums = {};
    counts = {};
    breathCount = 0;
    currentMinute = 0;
    rings = {};
    studyBase = 0;
    lastBreathPosition = 0;
    anyBreath = false;
    pending.store(true, std::memory_order_release);
}

uint64_t TrendsAnalysis::ProgramPosition(uint32_t studyIndex) const
{
    std::lock_guard<std::mutex> guard(lock);
    return ProgramPositionLocked(studyIndex);
}

uint64_t TrendsAnalysis::ProgramPositionLocked(uint32_t studyIndex) const
{
    // Clamping to the last breath keeps breath positions from going backwards. Example: base 1000,
    // index 50 and last breath at 1100 give 1100.
    return std::max(studyBase + studyIndex, lastBreathPosition);
}

uint64_t TrendsAnalysis::CurrentMinute() const
{
    std::lock_guard<std::mutex> guard(lock);
    return currentMinute;
}

int TrendsAnalysis::BreathCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return breathCount;
}

double TrendsAnalysis::RingValue(Series series, uint64_t minute) const
{
    std::lock_guard<std::mutex> guard(lock);
    return rings[series][minute % kRingMinutes];
}

TrendsAnalysis::Frame TrendsAnalysis::Shown() const
{
    std::lock_guard<std::mutex> guard(lock);
    Frame f;
    // The minute being summed is not shown: past the first hour the 60 finished minutes before it,
    // before that minutes 0..59, the ones not yet finished empty.
    f.firstMinute = currentMinute >= kShownMinutes ? currentMinute - kShownMinutes : 0;
    for (int i = 0; i < kShownMinutes; ++i) {
        const uint64_t minute = f.firstMinute + uint64_t(i);
        if (minute >= currentMinute)
            break;
        for (int s = 0; s < kSeriesCount; ++s)
            f.values[s][i] = rings[s][minute % kRingMinutes];
    }
    return f;
}
