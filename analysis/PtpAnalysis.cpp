/*
 * Computes the pressure-time products of one breath and publishes them for the window. LoadBreath
 * checks the breath and rebuilds six window curves from the study's buffers. It then sums the
 * areas between those curves over the pre-trigger and inspiratory samples and stores the results;
 * unless paused, it also copies the curves oldest first into the frame, formats the texts and
 * raises the pending flag. Reset and ClearLocked drop the results and, unless paused, the
 * published frame. FormatLocked builds every text from the frame's own results, so RRCheckClick
 * can switch units without a new breath.
 */
#include "analysis/PtpAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/TruncToInt.h"
#include "platform/FormatValue.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kLoadDigits = 4;
constexpr int kRecheckDigits = 10;

// Every result NaN is what a rejected breath, a reset or the start report, and a NaN system makes
// FormatLocked print no percentages.
std::array<double, PtpAnalysis::kResultCount> NotComputed()
{
    std::array<double, PtpAnalysis::kResultCount> r;
    r.fill(kNaN);
    return r;
}

std::string PercentText(int percent) { return std::to_string(percent) + "%"; }

// Each element is constructed as TDataBuffer(nullptr, capacity); the indices only set how many
// elements the pack expands to.
template <size_t... I>
std::array<TDataBuffer, sizeof...(I)> Curves(uint32_t capacity, std::index_sequence<I...>)
{
    return {{(static_cast<void>(I), TDataBuffer(nullptr, capacity))...}};
}

} // namespace

PtpAnalysis::PtpAnalysis(std::function<double()> perMinuteFactor_, uint32_t curveCapacity)
    : perMinuteFactor(std::move(perMinuteFactor_)),
      curves(Curves(curveCapacity, std::make_index_sequence<kCurveCount>())), results(NotComputed())
{
    // ClearLocked expects the lock held; this publishes an empty frame with "-" texts and the
    // pending flag set, so the window has something to draw before the first breath.
    std::lock_guard guard(lock);
    ClearLocked();
}

double PtpAnalysis::Get(Result r) const
{
    std::lock_guard guard(lock);
    return results[r];
}

double PtpAnalysis::PerMinuteFactor() const { return perMinuteFactor ? perMinuteFactor() : 1.0; }

void PtpAnalysis::LoadBreath(uint32_t e, uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* pes,
                             TDataBuffer* rawVolume, TDataBuffer* paw, double cl, uint32_t n)
{
    const int p = pressureScale.load(std::memory_order_relaxed);
    const int ccw = chestWallCompliance.Get();
    // The window starts 128 samples before the onset, or at the first sample, and ends 128 samples
    // after the end of inspiration, or just before the newest sample.
    const int64_t first = std::max<int64_t>(int64_t{e} - kMarginSamples, 0);
    const int64_t w = std::min<int64_t>(int64_t{s} + kMarginSamples, n);
    uint32_t stored = 0;
    if (flow && pes && rawVolume && paw)
        stored = std::min({flow->RawCount(), pes->RawCount(), rawVolume->RawCount(), paw->RawCount()});
    // Without a chest-wall compliance the recoil lines do not exist: the breath is not computed.
    // A breath out of order, reaching before the stored samples or longer than half a window curve
    // is not computed either.
    if (ccw <= 0 || p <= 0 || stored == 0 || e < 1 || e > a || a >= s || s > n || n - first > stored ||
        w - first >= std::min(flow->Half(), curves[0].Half())) {
        // stored stays 0 when any buffer is null, and that test comes before flow->Half() is read,
        // so a null buffer is never dereferenced. Example: e = 500 gives first = 372, so with n =
        // 1000 at least 628 stored samples are needed.
        Reset();
        return;
    }
    // ecw turns a volume difference into pressure counts: with p = 8 and ccw = 200 each volume
    // unit raises the recoil lines by 0.04. Without a lung compliance, el is 0 and the lung
    // elastic line stays flat at Pes of the trigger.
    const double ecw = double(p) / ccw;
    const double el = cl > 0 ? p / cl : 0.0;
    const auto at = [n](const TDataBuffer* b, int64_t t) { return int64_t{b->GetBack(uint32_t(n - t))}; };
    const int64_t va = at(rawVolume, a);
    const int64_t pesA = at(pes, a);
    const int64_t pesE = at(pes, e);
    const int64_t pawA = at(paw, a);
    // Subtracting this makes the onset line pesE + ecw * (V(t) - V(e)), which passes through Pes
    // at the onset; the start line passes through Pes at the trigger.
    const double onsetOffset = ecw * double(at(rawVolume, e) - va);
    // The factor is asked before the lock is taken, so the callback never runs while the lock is
    // held.
    const double factor = PerMinuteFactor();

    std::lock_guard guard(lock);
    // Only this window is read back: the curves start empty, so they hold no more than the
    // longest breath however long the study.
    for (TDataBuffer& c : curves)
        c.Reset(0);
    for (int64_t t = first; t < w; ++t) {
        const double dv = double(at(rawVolume, t) - va);
        const int64_t pesT = at(pes, t);
        curves[kFlowCurve].Add(TruncToInt(double(at(flow, t))));
        curves[kPesCurve].Add(TruncToInt(double(pesT)));
        curves[kOnsetChestWallCurve].Add(TruncToInt(double(pesE) + ecw * dv - onsetOffset));
        curves[kStartChestWallCurve].Add(TruncToInt(double(pesA) + ecw * dv));
        curves[kLungElasticCurve].Add(TruncToInt(double(pesA) - el * dv));
        curves[kPesLessVentilatorCurve].Add(TruncToInt(double(pesT - (at(paw, t) - pawA))));
    }
    // The newest window value is sample w - 1, so with w = 900 and e = 500, me = 400 reads sample
    // 499.
    const uint32_t windowCount = uint32_t(w - first);
    const uint32_t me = uint32_t(w - e), ma = uint32_t(w - a), ms = uint32_t(w - s);

    // Sums over window positions, newest = 0; position m of a marker holds the sample just before it.
    const auto v = [this](Curve c, uint32_t position) { return double(curves[c].GetBack(position)); };
    double peepi = 0, nonPeepi = 0, res = 0, ventilator = 0;
    // Before the trigger: samples e - 1 .. a - 1. Inspiration: samples a .. s - 1.
    for (uint32_t q = ma; q <= me; ++q)
        peepi += v(kOnsetChestWallCurve, q) - v(kPesCurve, q);
    for (uint32_t q = ms; q < ma; ++q) {
        peepi += v(kOnsetChestWallCurve, q) - v(kStartChestWallCurve, q);
        nonPeepi += v(kStartChestWallCurve, q) - v(kLungElasticCurve, q);
        res += v(kLungElasticCurve, q) - v(kPesLessVentilatorCurve, q);
        ventilator += v(kPesCurve, q) - v(kPesLessVentilatorCurve, q);
    }
    // Each summed value is pressure counts over one 1/256 s sample: a sum of 2048 with p = 8 gives
    // 2048 / (256 * 8) = 1 cmH2O.s.
    const double toCmH2OSeconds = double(kSamplesPerSecond) * p;
    Results r;
    r[kPeepi] = peepi / toCmH2OSeconds;
    r[kNonPeepi] = nonPeepi / toCmH2OSeconds;
    r[kRes] = res / toCmH2OSeconds;
    r[kVentilator] = ventilator / toCmH2OSeconds;
    // A ventilator that lowers the airway pressure adds to what the patient does.
    r[kSystem] = r[kPeepi] + r[kNonPeepi] + r[kRes];
    if (r[kVentilator] < 0) {
        r[kSystem] -= r[kVentilator];
        r[kVentilator] = 0;
    }
    // The patient part is what the system needs beyond the ventilator, never below 0. System 3
    // with ventilator -1 becomes system 4, ventilator 0, patient 4; system 2 with ventilator 5
    // becomes patient 0 and system 5.
    if (r[kSystem] >= r[kVentilator]) {
        r[kPatient] = r[kSystem] - r[kVentilator];
    } else {
        r[kPatient] = 0;
        r[kSystem] = r[kVentilator];
    }
    // Results are kept even while paused, so the getters report every breath while the frame stays
    // as last drawn.
    results = r;
    if (IsPaused())
        return;

    // Curves are read newest first and written from the end, so the frame holds them oldest first.
    for (int c = 0; c < kCurveCount; ++c) {
        std::vector<int>& out = shown.curves[c];
        out.resize(windowCount);
        for (uint32_t q = 0; q < windowCount; ++q)
            out[windowCount - 1 - q] = curves[c].GetBack(q);
    }
    shown.windowCount = windowCount;
    shown.markerOnset = me;
    shown.markerStart = ma;
    shown.markerEndInspiration = ms;
    shown.flowScale = flowScale.load(std::memory_order_relaxed);
    shown.pressureScale = p;
    shown.results = r;
    shown.perMinuteFactor = factor;
    FormatLocked(kLoadDigits);
    pending.store(true, std::memory_order_release);
}

void PtpAnalysis::Reset()
{
    std::lock_guard guard(lock);
    results = NotComputed();
    for (TDataBuffer& c : curves)
        c.Reset(0);
    // While paused, the published frame stays, so the window keeps the breath it last drew.
    if (IsPaused())
        return;
    ClearLocked();
}

void PtpAnalysis::ClearLocked()
{
    for (std::vector<int>& c : shown.curves)
        c.clear();
    shown.windowCount = shown.markerOnset = shown.markerStart = shown.markerEndInspiration = 0;
    shown.flowScale = flowScale.load(std::memory_order_relaxed);
    shown.pressureScale = pressureScale.load(std::memory_order_relaxed);
    shown.results = NotComputed();
    FormatLocked(kLoadDigits);
    pending.store(true, std::memory_order_release);
}

void PtpAnalysis::FormatLocked(int significantDigits)
{
    const Results& r = shown.results;
    for (int i = 0; i < kResultCount; ++i) {
        // Per-minute values use the factor stored in the frame, so the texts match the results
        // they were published with.
        const double value = perMinute ? r[i] * shown.perMinuteFactor : r[i];
        shown.valueTexts[i] = FormatValue(static_cast<float>(value), 1, significantDigits);
    }
    shown.percentTexts.fill("-");
    shown.percentTexts[kSystem].clear();
    const double system = r[kSystem];
    // Percentages are rounded to the nearest percent, and each split completes to 100: patient 2
    // of system 3 gives 67%, so the ventilator shows 33%. Res is 100 minus the PEEPi and non-PEEPi
    // percentages. A NaN or zero system leaves every percentage "-".
    if (std::isfinite(system) && system != 0) {
        const auto percent = [system](double part) { return TruncToInt(100.0 * part / system + 0.5); };
        const int patient = percent(r[kPatient]);
        const int peepi = percent(r[kPeepi]);
        const int nonPeepi = percent(r[kNonPeepi]);
        shown.percentTexts[kPatient] = PercentText(patient);
        shown.percentTexts[kVentilator] = PercentText(100 - patient);
        shown.percentTexts[kPeepi] = PercentText(peepi);
        shown.percentTexts[kNonPeepi] = PercentText(nonPeepi);
        shown.percentTexts[kRes] = PercentText(100 - peepi - nonPeepi);
    }
    shown.unitText = perMinute ? "cmH2O.s/m" : "cmH2O.s";
}

void PtpAnalysis::RRCheckClick(bool perMinute_)
{
    // The new factor is stored in the frame, and the shown results are reformatted with 10
    // significant digits instead of 4.
    const double factor = PerMinuteFactor();
    std::lock_guard guard(lock);
    perMinute = perMinute_;
    shown.perMinuteFactor = factor;
    FormatLocked(kRecheckDigits);
}

PtpAnalysis::Frame PtpAnalysis::Shown() const
{
    std::lock_guard guard(lock);
    return shown;
}
