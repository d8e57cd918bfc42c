/*
 * Averages flow, Paw and optionally Ptransp over the inspirations of a time interval, finds the
 * longest flow plateau in the averaged flow and fits a power law to the averaged pressures over
 * it; the exponent b is the stress index. OnBreath adds each breath to the running sums and, once
 * the interval has elapsed since the last restart, computes, restarts and publishes. Computation
 * state and settings sit behind the work mutex, the frame and the last indices behind published.
 * published is taken only while work is already held or alone, never before work.
 */
#include "analysis/StressIndexAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/TruncToInt.h"
#include "model/FitTermCache.h"
#include "model/LeastSquaresModels.h"
#include "model/TDataBuffer.h"
#include "model/TDoubleDataBuffer.h"
#include "platform/FormatValue.h"
#include "platform/lmfit.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMostFitPoints = 512;
// 30 ms in samples, 7.68, cut from each end of the plateau before the fit.
constexpr double kPlateauTrim = 30.0 * StressIndexAnalysis::kSamplesPerSecond / 1000.0;
constexpr double kPoorFit = 0.95;

// The points of a power-law fit with ln t kept for good and t^b for the last few b: the residues of
// PowerLawModel, as lmfit's default evaluation gives them, with no logarithm or power taken twice.
struct PowerLawPoints
{
    std::vector<double> logT;
    const std::vector<double>& y;
    FitTermCache<1> powers;

    // y is held by reference, so the points must not outlive the vector they were built from, as
    // in FitPowerLaw.
    PowerLawPoints(const std::vector<double>& t, const std::vector<double>& y_) : y(y_), powers(t.size())
    {
        for (double x : t)
            logT.push_back(PowerLawLog(x));
    }
};

// The lmfit evaluation callback fills fvec with the residues y - model for par, taking t^b from
// the cache keyed by b.
void EvaluatePowerLaw(double* par, int m, double* fvec, void* data, int* /*info*/)
{
    auto& d = *static_cast<PowerLawPoints*>(data);
    const double b = par[1];
    const double* power = d.powers.Values({b}, [&d, m, b](double* values) {
        for (int j = 0; j < m; ++j)
            values[j] = PowerLawPower(b, d.logT[size_t(j)]);
    });
    for (int j = 0; j < m; ++j)
        fvec[j] = d.y[size_t(j)] - PowerLawFromPower(power[j], par);
}

} // namespace

// A NaN r2 fails the r2 >= kPoorFit test, so a missing fit reads as poor.
StressIndexAnalysis::PowerLawFit StressIndexAnalysis::NotComputed() { return {kNaN, kNaN, kNaN, kNaN}; }

StressIndexAnalysis::StressIndexAnalysis(bool transpulmonaryFit_)
    : transpulmonaryFit(transpulmonaryFit_), pawFit(NotComputed()), ptranspFit(NotComputed()),
      lastStressIndex(kNaN), lastStressIndexTransp(kNaN)
{
    // Buffers for all channels are made even without a transpulmonary fit; only the channels in
    // use are filtered, swapped and drawn.
    for (int c = 0; c < kChannels; ++c) {
        sums[c] = std::make_unique<TDoubleDataBuffer>();
        averages[c] = std::make_unique<TDoubleDataBuffer>();
    }
    shown.stressIndexText = shown.stressIndexTranspText = "0.000";
}

StressIndexAnalysis::~StressIndexAnalysis() = default;

// The other analysis's lock is released before this one's is taken, so the two work mutexes are
// never held together. The transpulmonary choice is not copied; it comes from the constructor.
void StressIndexAnalysis::TakeSettingsOf(const StressIndexAnalysis& other)
{
    int interval = 0, tolerance = 0;
    {
        std::lock_guard guard(other.work);
        interval = other.intervalCounter;
        tolerance = other.tolerancePercent;
    }
    SetFlowScale(other.GetFlowScale());
    SetPressureScale(other.GetPressureScale());
    std::lock_guard guard(work);
    intervalCounter = interval;
    tolerancePercent = tolerance;
}

void StressIndexAnalysis::OnBreath(uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* paw, uint32_t n,
                                   TDataBuffer* ptransp)
{
    std::lock_guard guard(work);
    CopyBreathLocked(a, s, flow, paw, ptransp);
    const uint32_t interval = IntervalSamplesLocked();
    if (!IsPaused() && n != 0) {
        // n below restartIndex counts as no time elapsed. Example: an interval of 15360 samples
        // with 5120 elapsed gives a countdown of 40 seconds.
        const int64_t elapsed = n >= restartIndex ? int64_t(n) - restartIndex : 0;
        const std::string text = CountdownLocked(std::max<int64_t>(int64_t(interval) - elapsed, 0));
        std::lock_guard shownGuard(published);
        shown.countdownText = text;
        pending.store(true, std::memory_order_release);
    }
    // An interval of 0 computes at every breath. After the restart at n, ShowResultsLocked(n)
    // shows the full interval again.
    if (interval <= n - restartIndex) {
        ComputeLocked();
        RestartLocked(n);
        if (!IsPaused())
            ShowResultsLocked(n);
    }
}

void StressIndexAnalysis::CopyBreath(uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* paw,
                                     TDataBuffer* ptransp)
{
    std::lock_guard guard(work);
    CopyBreathLocked(a, s, flow, paw, ptransp);
}

void StressIndexAnalysis::CopyBreathLocked(uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* paw,
                                           TDataBuffer* ptransp)
{
    // An inspiration that ends before it starts, or whose leading margin lies before the first
    // sample, cannot be aligned with the others. It is passed over as if it had never been offered:
    // the search range and window length stay those of the breaths that were summed, so a recompute
    // whose oldest breath starts this early still finds their plateau.
    if (s < a || a < uint32_t(kMarginSamples) || !flow || !paw)
        return;
    // windowLength stays 0 unless the breath is summed. With s - a = 300, inspirationEnd becomes
    // 428: inspiration ends 428 samples into a window that starts 128 samples before a.
    windowLength = 0;
    // Bounded so the plateau search stays inside the averaged curve.
    inspirationEnd = int(std::min<uint32_t>(s - a, TDoubleDataBuffer::kSize - 2 * kMarginSamples)) + kMarginSamples;
    // A breath longer than kLongestInspiration still sets inspirationEnd but adds nothing to the
    // sums or breathCount.
    if (s - a > uint32_t(kLongestInspiration))
        return;
    ++breathCount;
    // After a compute, the sums hold the swapped-out previous averages; they are cleared here, at
    // the first summed breath after a restart.
    if (restartFlag) {
        for (auto& sum : sums)
            sum->Clear();
        restartFlag = false;
    }
    const uint32_t from = a - kMarginSamples, to = s + kMarginSamples;
    sums[kFlow]->Accumulate(*flow, from, to);
    sums[kPaw]->Accumulate(*paw, from, to);
    if (transpulmonaryFit && ptransp)
        sums[kPtransp]->Accumulate(*ptransp, from, to);
    // The window length is that of the last summed breath: s - a = 300 gives 556.
    windowLength = int(s - a) + 2 * kMarginSamples;
}

void StressIndexAnalysis::Compute()
{
    std::lock_guard guard(work);
    ComputeLocked();
}

void StressIndexAnalysis::ComputeLocked()
{
    pawFit = ptranspFit = NotComputed();
    statusText.clear();
    const int channels = transpulmonaryFit ? kChannels : kPtransp;
    for (int c = 0; c < channels; ++c) {
        sums[c]->MedianFilter();
        sums[c]->DivideAll(breathCount);
    }
    FindPlateauLocked();
    // The plateau must be longer than a third of the inspiration: with s - a = 300 it needs more
    // than 100 samples. It then loses 7 or 8 samples at each end, so 200 .. 320 becomes 207 ..
    // 312.
    if (plateauEnd - plateauStart > (inspirationEnd - kMarginSamples) / 3) {
        plateauStart = TruncToInt(plateauStart + kPlateauTrim);
        plateauEnd = TruncToInt(plateauEnd - kPlateauTrim);
        const int p = GetPressureScale();
        // A fit that could not be made (too few points left after the trim) is as poor as it gets.
        pawFit = FitPowerLaw(*sums[kPaw], plateauStart, plateauEnd, p);
        if (!(pawFit.r2 >= kPoorFit))
            statusText = "Paw poor regresion";
        if (transpulmonaryFit) {
            ptranspFit = FitPowerLaw(*sums[kPtransp], plateauStart, plateauEnd, p);
            // A poor Ptransp fit overwrites the Paw message, so only one status is shown.
            if (!(ptranspFit.r2 >= kPoorFit))
                statusText = "Ptransp. poor regresion";
        }
    } else {
        statusText = "Flow plateaw not long enough";
    }
    // The sums become the drawn averages; the old averages are cleared by the next collected breath.
    for (int c = 0; c < channels; ++c)
        std::swap(sums[c], averages[c]);
    // The snapshots freeze this computation's plateau and window for drawing while the next
    // breaths change the live values.
    snapshotInspirationEnd = inspirationEnd;
    snapshotPlateauStart = plateauStart;
    snapshotPlateauEnd = plateauEnd;
    snapshotWindowLength = windowLength;
    std::lock_guard shownGuard(published);
    lastStressIndex = pawFit.b;
    lastStressIndexTransp = transpulmonaryFit ? ptranspFit.b : kNaN;
    // Each new result can be taken once by TakeStressIndex and TakeStressIndexTransp.
    ready = readyTransp = true;
}

void StressIndexAnalysis::FindPlateauLocked()
{
    const TDoubleDataBuffer& flow = *sums[kFlow];
    const double tolerance = tolerancePercent / 100.0;
    const int start = kMarginSamples, end = inspirationEnd;
    int best = 0;
    plateauStart = plateauEnd = 0;
    int segmentStart = start, segmentEnd = start;
    // Each segment compares its samples with the truncated flow at its start and grows while they
    // lie strictly within ±tolerance of it: reference 40 at 5% gives bounds 38 and 42. A reference
    // of 0 or below, or a tolerance of 0, ends the segment at once.
    double reference = std::trunc(flow.GetAt(start));
    for (int i = start + 1; i <= end;) {
        const double v = flow.GetAt(uint32_t(i));
        if (reference * (1 - tolerance) < v && v < reference * (1 + tolerance)) {
            segmentEnd = i++;
            continue;
        }
        // Of segments of equal length the later one wins.
        if (segmentEnd - segmentStart >= best) {
            best = segmentEnd - segmentStart;
            plateauStart = segmentStart;
            plateauEnd = segmentEnd;
        }
        // On a break, the search restarts one sample after the previous segment's start rather
        // than at the break, so every start is tried.
        ++segmentStart;
        reference = std::trunc(flow.GetAt(uint32_t(segmentStart)));
        segmentEnd = segmentStart;
        i = segmentStart + 1;
    }
}

StressIndexAnalysis::PowerLawFit StressIndexAnalysis::FitPowerLaw(const TDoubleDataBuffer& y, int plateauStart,
                                                                  int plateauEnd, int pressureScale)
{
    constexpr int kParameters = 3;
    std::vector<double> t, v;
    // Time starts at one sample, 1/256 s, so no point lies at t = 0. Values are turned into cmH2O,
    // and a pressure scale of 0 or below yields no points.
    for (int j = 0; plateauStart + j < plateauEnd && j < kMostFitPoints && pressureScale > 0; ++j) {
        t.push_back(double(j + 1) / kSamplesPerSecond);
        v.push_back(y.GetAt(uint32_t(plateauStart + j)) / pressureScale);
    }
    const int m = int(t.size());
    if (m < kParameters)
        return NotComputed();
    double par[kParameters] = {1.0, 0.5, 1.0};
    PowerLawPoints points(t, v);
    lm_control_type control;
    lm_initialize_control(&control);
    lm_minimize(m, kParameters, par, EvaluatePowerLaw, lm_print_default, &points, &control);
    if (!std::isfinite(par[0]) || !std::isfinite(par[1]) || !std::isfinite(par[2]))
        return NotComputed();
    double mean = 0;
    for (double value : v)
        mean += value;
    mean /= m;
    // r2 = 1 - residual / total; when all values are equal, total is 0 and r2 is 0, which counts
    // as poor.
    double residual = 0, total = 0;
    for (int j = 0; j < m; ++j) {
        const double r = v[j] - PowerLawModel(t[j], par);
        residual += r * r;
        total += (v[j] - mean) * (v[j] - mean);
    }
    return {par[0], par[1], par[2], total == 0 ? 0.0 : 1 - residual / total};
}

void StressIndexAnalysis::ShowResults(int index)
{
    std::lock_guard guard(work);
    // A paused display keeps what it shows, also for a breath the dispatch recomputes.
    if (!IsPaused())
        ShowResultsLocked(uint32_t(index));
}

void StressIndexAnalysis::ShowResultsLocked(uint32_t index)
{
    Frame f;
    // The frame is built from the averages and snapshots of the last computation, not from the
    // sums being collected.
    const int length = snapshotWindowLength;
    const int channels = transpulmonaryFit ? kChannels : kPtransp;
    std::vector<double>* curves[kChannels] = {&f.flow, &f.paw, &f.ptransp};
    for (int c = 0; c < channels; ++c) {
        curves[c]->resize(size_t(length));
        for (int i = 0; i < length; ++i)
            (*curves[c])[size_t(i)] = averages[c]->GetAt(uint32_t(i));
    }
    f.windowLength = length;
    f.inspirationStart = kMarginSamples;
    f.inspirationEnd = snapshotInspirationEnd;
    f.plateauStart = snapshotPlateauStart;
    f.plateauEnd = snapshotPlateauEnd;
    f.flowScale = GetFlowScale();
    f.pressureScale = GetPressureScale();
    f.stressIndexText = FormatValue(float(pawFit.b), 3);
    f.stressIndexTranspText = FormatValue(float(ptranspFit.b), 3);
    f.statusText = statusText;
    std::lock_guard shownGuard(published);
    // Index 0 keeps the countdown already shown; otherwise the countdown is the interval minus the
    // samples since restartIndex.
    f.countdownText = index != 0
                          ? CountdownLocked(int64_t(IntervalSamplesLocked()) - int64_t(uint32_t(index - restartIndex)))
                          : shown.countdownText;
    // Without a transpulmonary fit, the Ptransp text keeps its constructor value "0.000".
    if (!transpulmonaryFit)
        f.stressIndexTranspText = shown.stressIndexTranspText;
    shown = std::move(f);
    pending.store(true, std::memory_order_release);
}

void StressIndexAnalysis::Restart(int index)
{
    std::lock_guard guard(work);
    RestartLocked(uint32_t(index));
}

void StressIndexAnalysis::RestartLocked(uint32_t index)
{
    restartIndex = index;
    breathCount = 0;
    sums[kFlow]->ResetCount();
    // The sums are not cleared here; CopyBreathLocked does that at the next summed breath.
    restartFlag = true;
    // Until a breath is offered there is nothing to search or draw, also when every breath offered
    // is passed over.
    inspirationEnd = kMarginSamples;
    windowLength = 0;
}

void StressIndexAnalysis::Reset()
{
    std::lock_guard guard(work);
    RestartLocked(0);
    pawFit = ptranspFit = NotComputed();
    statusText.clear();
    for (auto& average : averages)
        average->Clear();
    snapshotInspirationEnd = snapshotPlateauStart = snapshotPlateauEnd = snapshotWindowLength = 0;
    {
        std::lock_guard shownGuard(published);
        lastStressIndex = lastStressIndexTransp = kNaN;
        ready = readyTransp = false;
    }
    // While paused, the frame and its countdown stay as shown; the internal results are cleared
    // either way.
    if (IsPaused())
        return;
    ShowResultsLocked(0);
    std::lock_guard shownGuard(published);
    shown.countdownText = CountdownLocked(IntervalSamplesLocked());
}

double StressIndexAnalysis::TakeStressIndex()
{
    std::lock_guard guard(published);
    // 0, not NaN, means no new result since the last take.
    if (!ready)
        return 0;
    ready = false;
    return lastStressIndex;
}

double StressIndexAnalysis::TakeStressIndexTransp()
{
    std::lock_guard guard(published);
    if (!readyTransp)
        return 0;
    readyTransp = false;
    return lastStressIndexTransp;
}

double StressIndexAnalysis::GetIntervalMinutes() const
{
    std::lock_guard guard(work);
    // The interval is kept in hundredths of a minute and moves in steps of 25, a quarter minute.
    return intervalCounter / 100.0;
}

StressIndexAnalysis::PowerLawFit StressIndexAnalysis::PawFit() const
{
    std::lock_guard guard(work);
    return pawFit;
}

StressIndexAnalysis::PowerLawFit StressIndexAnalysis::PtranspFit() const
{
    std::lock_guard guard(work);
    return ptranspFit;
}

uint32_t StressIndexAnalysis::IntervalSamplesLocked() const
{
    return uint32_t(std::trunc(intervalCounter / 100.0 * kSamplesPerMinute));
}

std::string StressIndexAnalysis::CountdownLocked(int64_t remaining) const
{
    return "Next: " + FormatValue(float(double(remaining) / kSamplesPerSecond), 0) + "s";
}

void StressIndexAnalysis::UpTime()
{
    std::lock_guard guard(work);
    intervalCounter += 25;
}

void StressIndexAnalysis::DownTime()
{
    std::lock_guard guard(work);
    if (intervalCounter > 0)
        intervalCounter -= 25;
}

void StressIndexAnalysis::UpTolerance()
{
    std::lock_guard guard(work);
    ++tolerancePercent;
}

void StressIndexAnalysis::DownTolerance()
{
    std::lock_guard guard(work);
    if (tolerancePercent > 0)
        --tolerancePercent;
}

std::string StressIndexAnalysis::IntervalText() const
{
    std::lock_guard guard(work);
    const double minutes = intervalCounter / 100.0;
    // With multiples of 25 the seconds are 0, 15, 30 or 45, and a 0 gets a second 0 appended: 125
    // gives 1:15, 200 gives 2:00.
    const int seconds = int(std::trunc(60 * minutes)) % 60;
    return std::to_string(int(std::floor(minutes))) + ":" + std::to_string(seconds) + (seconds == 0 ? "0" : "");
}

std::string StressIndexAnalysis::ToleranceText() const
{
    std::lock_guard guard(work);
    return std::to_string(tolerancePercent) + "%";
}

StressIndexAnalysis::Frame StressIndexAnalysis::Shown() const
{
    std::lock_guard guard(published);
    return shown;
}
