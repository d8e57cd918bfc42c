/*
 * Computes the work of breathing of one breath taken from the ends of two sample buffers.
 * LoadBreath copies the breath relative to its first sample, places it in the diagram and runs
 * ComputeWork without the lock. Under the lock it then stores the results the getters read. Unless
 * paused, it also copies breath, results and texts into the shown frame and raises pending. Reset
 * publishes not-computed values the same way, while RRCheckClick only reformats the shown frame.
 */
#include "analysis/CampbellAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/TruncToInt.h"
#include "model/TDataBuffer.h"
#include "platform/FormatValue.h"

namespace {

CampbellAnalysis::Results NotComputed()
{
    CampbellAnalysis::Results r;
    // NaN marks a result as not computed.
    r.fill(std::numeric_limits<double>::quiet_NaN());
    return r;
}

} // namespace

CampbellAnalysis::CampbellAnalysis(std::function<double()> perMinuteFactor_)
    : perMinuteFactor(std::move(perMinuteFactor_)), results(NotComputed())
{
    std::lock_guard guard(lock);
    // Pending starts true, so the first TakePending hands the window this empty frame.
    shown.results = NotComputed();
    FormatLocked();
}

double CampbellAnalysis::Get(Result r) const
{
    std::lock_guard guard(lock);
    return results[r];
}

double CampbellAnalysis::PerMinuteFactor() const { return perMinuteFactor ? perMinuteFactor() : 1.0; }

void CampbellAnalysis::LoadBreath(uint32_t startBack, uint32_t endBack, uint32_t endInspBack, TDataBuffer* pes,
                                  TDataBuffer* rawVolume, double cldyn, int peepi)
{
    const int p = pressureScale.load(std::memory_order_relaxed);
    const int ccw = chestWallCompliance.Get();
    // A null buffer gives 0 stored samples, so the check below rejects the breath before either
    // buffer is dereferenced.
    const uint32_t stored = pes && rawVolume ? std::min(pes->RawCount(), rawVolume->RawCount()) : 0;
    // Without a chest-wall compliance there is no relaxation line: the breath is not computed. Nor
    // is one whose last inspiratory sample lies outside it, or that reaches before the stored samples.
    if (ccw <= 0 || p <= 0 || endInspBack < endBack || endInspBack >= startBack || startBack >= stored ||
        startBack - endBack >= pes->Half()) {
        Reset();
        return;
    }

    Breath b;
    // Back offsets count from the newest sample, so startBack is the oldest: with startBack 300,
    // endInspBack 200 and endBack 100, count is 200 and j reads offsets 300 down to 101.
    const int count = int(startBack - endBack);
    b.pes.resize(count);
    b.volume.resize(count);
    const double pes0 = pes->GetBack(startBack);
    const double volume0 = rawVolume->GetBack(startBack);
    for (int j = 0; j < count; ++j) {
        b.pes[j] = TruncToInt(pes->GetBack(startBack - j) - pes0);
        b.volume[j] = TruncToInt(rawVolume->GetBack(startBack - j) - volume0);
    }
    // In that example e is 99. The checks keep e between 0 and count-1.
    b.lastInspiratory = int(startBack - endInspBack) - 1;
    b.peepi = peepi;
    b.pressureScale = p;
    // A non-positive dynamic compliance gives a flat lung line at pressureOffset.
    b.lungElastance = cldyn > 0 ? p / cldyn : 0.0;
    b.chestWallElastance = double(p) / ccw;
    // Both elastances together hold the intrinsic PEEP at the start volume; the chest wall's is > 0.
    b.peepiVolume = TruncToInt(peepi / (b.chestWallElastance + b.lungElastance));
    // pes[0] is 0, so P(0) equals Lung(0): the start sits on the lung line, at -20 in that
    // example.
    b.pressureOffset = TruncToInt(b.pes[0] - b.peepiVolume * b.lungElastance);
    const Results r = ComputeWork(b);
    const double factor = PerMinuteFactor();

    std::lock_guard guard(lock);
    results = r;
    // While paused, the getters see the new breath but the frame keeps the last published one.
    if (IsPaused())
        return;
    shown.breath = std::move(b);
    shown.results = r;
    shown.perMinuteFactor = factor;
    FormatLocked();
    pending.store(true, std::memory_order_release);
}

CampbellAnalysis::Results CampbellAnalysis::ComputeWork(const Breath& b)
{
    Results r{};
    const int n = b.Count();
    const int e = b.lastInspiratory;
    const double p = b.pressureScale;
    const double litre = 1000.0 * kVolumeScale;
    const int64_t vp = b.peepiVolume;
    const int64_t vi = b.InspiredVolume();
    // Inspired litres times PEEPi in cmH2O: 500 counts and peepi 40 at scale 8 give 0.5 times 5,
    // which is 2.5.
    r[kPeepi] = vi / litre * (b.peepi / p);
    // Area under the combined elastance line from Vp to Vp+Vi, E((Vp+Vi)^2-Vp^2)/2, taken in
    // double to avoid int overflow.
    r[kElast] = (double(vp + vi) * double(vp + vi) - double(vp * vp)) *
                (b.chestWallElastance + b.lungElastance) / (2 * litre * p);
    // The pair ending at the last inspiratory sample and the breath's last pair belong to no sum.
    for (int j = 1; j <= e - 1; ++j)
        r[kInsp] += 0.5 * ((b.Lung(j) - b.P(j)) + (b.Lung(j - 1) - b.P(j - 1))) / p * (b.V(j) - b.V(j - 1)) / litre;
    for (int j = e + 1; j <= n - 2; ++j) {
        // Positive while the volume falls.
        const double fall = (b.V(j - 1) - b.V(j)) / litre;
        r[kEsp] += 0.5 * ((b.P(j) - b.Lung(j)) + (b.P(j - 1) - b.Lung(j - 1))) / p * fall;
        const double beyondChestWall =
            0.5 * ((b.P(j) - b.ChestWall(j)) + (b.P(j - 1) - b.ChestWall(j - 1))) / p * fall;
        // The later sample alone chooses: a pair across the line adds a partly negative area.
        if (b.Active(j))
            r[kEspAct] += beyondChestWall;
        else
            r[kElastNeg] -= beyondChestWall;
    }
    return r;
}

void CampbellAnalysis::Reset()
{
    std::lock_guard guard(lock);
    results = NotComputed();
    if (IsPaused())
        return;
    shown.breath = Breath{};
    // The empty breath keeps the current scale for the window.
    shown.breath.pressureScale = pressureScale.load(std::memory_order_relaxed);
    shown.results = NotComputed();
    FormatLocked();
    pending.store(true, std::memory_order_release);
}

void CampbellAnalysis::FormatLocked()
{
    for (int i = 0; i < kResultCount; ++i) {
        const float value = static_cast<float>(shown.results[i]);
        // Scaling by the factor held in the frame lets RRCheckClick switch units without a new
        // breath; NaN stays NaN.
        shown.valueTexts[i] = FormatValue(perMinute ? static_cast<float>(value * shown.perMinuteFactor) : value, 1);
    }
    shown.unitText = perMinute ? "cmH2O.l/m" : "cmH2O.l";
}

void CampbellAnalysis::RRCheckClick(bool perMinute_)
{
    // Asked before the lock, so the callback never runs while the processing thread waits on it.
    const double factor = PerMinuteFactor();
    std::lock_guard guard(lock);
    perMinute = perMinute_;
    shown.perMinuteFactor = factor;
    FormatLocked();
    pending.store(true, std::memory_order_release);
}

CampbellAnalysis::Frame CampbellAnalysis::Shown() const
{
    std::lock_guard guard(lock);
    // A copy made under the lock, so the window draws without holding it.
    return shown;
}
