/*
 * Computes a breath's measures from the study's channels between its start and end samples.
 * FindPhases runs a state machine over flow to find the end of inspiration and any inspiratory
 * pause. The basics, the averages over up to five breaths, the derived ratios, the expiratory-time
 * statistics over three minutes and the Pes swing follow in that order, each reading fields set
 * before it. Breaths link both ways, and the averaging and search methods walk them through
 * GetPrevious and GetNext. Values that cannot be computed are NaN.
 */
#include "model/TBreath.h"

#include "model/StudyData.h"
#include "model/TDataBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Sample counts divide by this to give seconds: 512 samples are 2 s.
constexpr float kSampleRate = 256.0f;
// Caps the expiratory times gathered on the stack in ComputeExpiratoryTimeStatistics.
constexpr uint32_t kMaxTeValues = 1000;

// Shared by all breaths; while it is 0 or below, etco2 is NaN.
std::atomic<double> co2Scale{0.0};

// Expects ascending values: {1,2,3} gives 2 and {1,2,3,4} gives 2.5. An empty range gives NaN.
float SortedMedian(const float* v, uint32_t n)
{
    if (n == 0)
        return kNaN;
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0f;
}

// A zero divisor gives NaN rather than an infinity.
float Ratio(float a, float b) { return b == 0.0f ? kNaN : a / b; }

// Tests b itself first, then moves by step, returning the first breath for which has is true.
TBreath* Find(TBreath* b, TBreath* (TBreath::*step)() const, bool (TBreath::*has)() const)
{
    for (; b; b = (b->*step)()) {
        if ((b->*has)())
            return b;
    }
    return nullptr;
}

} // namespace

TBreath::TBreath(StudyData* study_, uint32_t start_, uint32_t end_, int number_, TBreath* next_,
                 TBreath* previous_)
    : study(study_), start(start_), end(end_), number(number_), next(next_), previous(previous_)
{
    // Computed before it is linked: a reader walking the list never meets a half-built breath.
    Compute();
    // Only the forward link of the previous breath is set here; this breath's own links come from
    // the arguments.
    if (previous_)
        previous_->SetNext(this);
}

void TBreath::SetCO2Scale(double scale) { co2Scale.store(scale, std::memory_order_relaxed); }

void TBreath::Compute()
{
    // An empty or reversed range leaves every measure as it was.
    if (!(start < end))
        return;
    // The order matters: ComputeBasics needs endOfInspiration and pauseStart, ComputeAverages
    // needs ti, te and pplat, ComputeDerived needs vt, rr and drivingPaw, and ComputePesSwing
    // needs endOfInspiration.
    FindPhases();
    ComputeBasics();
    ComputeAverages();
    ComputeDerived();
    ComputeExpiratoryTimeStatistics();
    ComputePesSwing();
}

void TBreath::SetEnd(uint32_t end_)
{
    end = end_;
    Compute();
}

// Values outside 0 to 100, such as 101 or -1, are stored as NaN.
void TBreath::SetSpO2(float value) { spo2 = (value >= 0.0f && value <= 100.0f) ? value : kNaN; }

float TBreath::GetSpO2() const
{
    const float v = spo2;
    return (v >= 0.0f && v <= 100.0f) ? v : kNaN;
}

float TBreath::GetPauseLength() const
{
    // A pauseStart of 0 means no pause was found and gives 0 s. With end of inspiration at 1000
    // and pause start at 744, the pause is (1000 - 744) / 256 = 1 s.
    if (pauseStart == 0)
        return 0.0f;
    if (!HasEndOfInspiration())
        return kNaN;
    return (static_cast<float>(endOfInspiration) - static_cast<float>(pauseStart)) / kSampleRate;
}

void TBreath::FindPhases()
{
    const TDataBuffer& flow = *study->GetFlowBuffer();
    const int g = study->GetFlowGain();
    // The thresholds scale with the flow gain: gain 2 gives in 8, out -8 and second 30.
    const int in = 4 * g;
    const int out = -4 * g;
    const int second = 15 * g;
    const uint32_t t = end;

    // States 0 and 1 find inspiratory flow lasting more than 12 samples, and states 2 and 3 find
    // it falling back for more than 12 samples. State 4 then watches for expiration (6), a second
    // rise (9) or a pause (5). States 8, 11 and 12 confirm expiration or a rise from the pause and
    // from the second rise. State 7 means expiration was confirmed and ends the loop.
    int state = 0;
    int n = 0;
    int c = 0;
    uint32_t candidate = 0;
    uint32_t pause = 0;
    uint32_t x = 0;
    for (uint32_t i = start; i < t && state != 7; ++i) {
        const int f = flow.GetAt(i);
        switch (state) {
        case 0:
            if (f >= in) {
                state = 1;
                n = 0;
            }
            break;
        case 1:
            if (f < in) {
                state = 0;
                n = 0;
            } else if (++n > 12) {
                state = 2;
                n = 0;
            }
            break;
        case 2:
            if (f <= in) {
                state = 3;
                n = 0;
            }
            break;
        case 3:
            if (f > in) {
                state = 2;
                n = 0;
            } else if (++n > 12) {
                state = 4;
                n = 0;
                c = 0;
                // candidate points 12 samples back, near where flow fell to in. It becomes the
                // pause start if the quiet spell lasts.
                candidate = i - 12;
            }
            break;
        case 4:
            // c also counts in states 6 and 9, so short excursions there still count toward the 53
            // samples.
            ++c;
            if (f < out) {
                state = 6;
                n = 0;
            } else if (f > second) {
                state = 9;
                n = 0;
            }
            // A long enough quiet spell is a pause, whatever the flow did on this sample.
            if (c > 52) {
                state = 5;
                pause = candidate;
            }
            break;
        case 5:
            if (f < out) {
                state = 8;
                n = 0;
            } else if (f > second) {
                state = 11;
                n = 0;
            }
            break;
        case 6:
            ++c;
            if (f >= out) {
                state = 4;
            } else if (++n > 12) {
                state = 7;
                x = i - 12;
            }
            break;
        case 8:
            if (f >= out) {
                state = 5;
            } else if (++n > 12) {
                state = 7;
                x = i - 12;
            }
            break;
        case 9:
            ++c;
            if (f > second && ++n > 12) {
                state = 10;
                n = 0;
            }
            if (f < out) {
                state = 12;
                n = 0;
            }
            break;
        case 10:
            if (f < out) {
                state = 12;
                n = 0;
            }
            break;
        case 11:
            if (f <= second)
                state = 5;
            else if (++n > 12)
                state = 10;
            break;
        case 12:
            if (f > out) {
                state = 10;
            } else if (++n > 12) {
                state = 7;
                x = i - 12;
            }
            break;
        }
    }
    // Without state 7, x stays 0, and so does endOfInspiration.
    if (state == 7) {
        // The debounce confirmed expiration late: step back over its first samples.
        uint32_t k = x;
        // Steps back at most 64 samples while flow is below -g. If x is 1000 and flow is below -g
        // from 990 to 1000, k stops at 989.
        while (x - k < 64 && flow.GetAt(k) < -g)
            --k;
        x = k;
    }
    endOfInspiration = x;
    pauseStart = pause;
}

void TBreath::ComputeBasics()
{
    const TDataBuffer& flow = *study->GetFlowBuffer();
    const TDataBuffer& volume = *study->GetRawVolumeBuffer();
    const TDataBuffer& paw = *study->GetPawBuffer();
    const TDataBuffer& ptransp = *study->GetPtranspBuffer();
    const float p = static_cast<float>(study->GetPressureGain());
    const float g = static_cast<float>(study->GetFlowGain());
    const uint32_t s = start;
    const uint32_t t = end;
    const uint32_t x = endOfInspiration;

    // 1024 samples give ttot 4 s.
    ttot = static_cast<float>(t - s) / kSampleRate;
    // PEEP and PLee are read 77 samples before the breath starts, or at sample 0 near the
    // beginning.
    const uint32_t b = s > 77 ? s - 77 : 0;
    peep = static_cast<float>(paw.GetAt(b)) / p;
    plee = static_cast<float>(ptransp.GetAt(b)) / p;

    int64_t pawSum = 0;
    for (uint32_t i = s; i < t; ++i)
        pawSum += paw.GetAt(i);
    // The sum is int64 so long breaths cannot overflow. A sum of 25600 over 256 samples with
    // pressure gain 10 gives map 10.
    map = static_cast<float>(static_cast<double>(pawSum) / (static_cast<double>(p) * (t - s)));

    const double scale = co2Scale.load(std::memory_order_relaxed);
    if (scale > 0.0) {
        const TDataBuffer& co2 = *study->GetCO2Buffer();
        int largest = 0;
        for (uint32_t i = s; i < t; ++i)
            largest = std::max(largest, co2.GetAt(i));
        // largest starts at 0, so a breath whose CO2 counts are all negative gives etco2 0.
        etco2 = static_cast<float>(largest / scale);
    } else {
        etco2 = kNaN;
    }

    if (!HasEndOfInspiration()) {
        // Without an end of inspiration, the timing, volume and pressure values depending on it
        // are NaN, and the rest of this method is skipped.
        for (Shared<float>* v : {&ti, &te, &vti, &vte, &pplat, &plei, &pip, &pif, &nip, &pep, &pef})
            *v = kNaN;
        return;
    }

    ti = static_cast<float>(x - s) / kSampleRate;
    te = static_cast<float>(t - x) / kSampleRate;
    // Volumes are raw-volume counter differences in device counts. vte is positive when volume
    // falls between end of inspiration and end.
    vti = static_cast<float>(int64_t{volume.GetAt(x)} - volume.GetAt(s));
    vte = static_cast<float>(int64_t{volume.GetAt(x)} - volume.GetAt(t));

    if (pauseStart != 0) {
        // With a pause, the plateau is read 26 samples before the end of inspiration. Without one,
        // pplat is NaN and plei is read at the end of inspiration.
        const uint32_t y = x > 26 ? x - 26 : 0;
        pplat = static_cast<float>(paw.GetAt(y)) / p;
        plei = static_cast<float>(ptransp.GetAt(y)) / p;
    } else {
        pplat = kNaN;
        plei = static_cast<float>(ptransp.GetAt(x)) / p;
    }

    int64_t highPaw = 0;
    int64_t lowPaw = 0;
    int64_t highFlow = 0;
    for (uint32_t i = s; i < x; ++i) {
        const int64_t v = paw.GetAt(i);
        highPaw = std::max(highPaw, v);
        // The most negative Paw is kept as a magnitude: a lowest count of -30 with gain 10 gives
        // nip 3, and Paw never below 0 gives 0.
        lowPaw = std::max(lowPaw, -v);
        highFlow = std::max<int64_t>(highFlow, flow.GetAt(i));
    }
    pip = static_cast<float>(highPaw) / p;
    pif = static_cast<float>(highFlow) / g;
    nip = static_cast<float>(lowPaw) / p;

    int64_t highPawOut = 0;
    int64_t highFlowOut = 0;
    for (uint32_t i = x; i < t; ++i) {
        highPawOut = std::max<int64_t>(highPawOut, paw.GetAt(i));
        // Peak expiratory flow is the magnitude of the most negative flow after the end of
        // inspiration.
        highFlowOut = std::max(highFlowOut, -int64_t{flow.GetAt(i)});
    }
    pep = static_cast<float>(highPawOut) / p;
    pef = static_cast<float>(highFlowOut) / g;
}

void TBreath::ComputeAverages()
{
    // VT: this breath's own volumes are required; an earlier breath without them is left out.
    const float own = (vti + vte) / 2.0f;
    // vt averages this breath and up to four earlier ones, skipping NaN. Volumes 500, NaN and 520
    // give 510. used is at least 1, since this breath's own value is not NaN.
    if (std::isnan(own)) {
        vt = kNaN;
    } else {
        float sum = 0.0f;
        int used = 0;
        int visited = 0;
        for (const TBreath* b = this; b && visited < 5; b = b->GetPrevious(), ++visited) {
            const float v = (b->vti + b->vte) / 2.0f;
            if (!std::isnan(v)) {
                sum += v;
                ++used;
            }
        }
        vt = sum / static_cast<float>(used);
    }

    // A breath without a total time is skipped but still counts in the divisor.
    float rate = 0.0f;
    int visited = 0;
    for (const TBreath* b = this; b && visited < 5; b = b->GetPrevious(), ++visited) {
        const float total = b->ttot;
        if (total > 0.0f)
            rate += 60.0f / total;
    }
    // Breath totals of 4 s, 5 s and 0 give (15 + 12) / 3 = 9 breaths per minute.
    rr = rate / static_cast<float>(visited);

    const float inspiration = ti;
    const float expiration = te;
    // ti 2 and te 1 give ie 2, while ti 1 and te 2 give -2.
    tiTtot = ttot == 0.0f ? 0.0f : inspiration / ttot;
    if (inspiration > expiration)
        ie = expiration == 0.0f ? 0.0f : inspiration / expiration;
    else
        ie = inspiration == 0.0f ? kNaN : -expiration / inspiration;

    if (std::isnan(pplat)) {
        drivingPaw = kNaN;
        raw = kNaN;
    } else {
        // raw is (pip - pplat) / pif; it is NaN when there is no plateau or pif is 0.
        drivingPaw = pplat - peep;
        raw = Ratio(pip - pplat, pif);
    }
    drivingPL = plei - plee;
}

void TBreath::ComputeDerived()
{
    // vt 500 and rr 20 give mv 10 and rsbi 40.
    mv = vt * rr / 1000.0f;
    rsbi = Ratio(rr * 1000.0f, vt);
    cstat = std::isnan(pplat) ? kNaN : Ratio(vti, drivingPaw);
    cdyn = Ratio(vti, pip - peep);
    cl = Ratio(vti, drivingPL);
    // A weight still at its initial NaN makes vtkg NaN.
    const float weight = study->GetBodyWeight();
    vtkg = std::isnan(weight) ? kNaN : Ratio(vt, weight);
}

void TBreath::ComputeExpiratoryTimeStatistics()
{
    float values[kMaxTeValues];
    uint32_t n = 0;
    // Gathers the non-NaN te of this and earlier breaths that start less than kThreeMinutes
    // samples before this one.
    for (const TBreath* b = this; b && n < kMaxTeValues && start - b->start < kThreeMinutes;
         b = b->GetPrevious()) {
        const float v = b->te;
        if (!std::isnan(v))
            values[n++] = v;
    }
    std::sort(values, values + n);
    teMedian = SortedMedian(values, n);
    if (n <= 1) {
        teSpread = kNaN;
        return;
    }
    const uint32_t h = n / 2;
    // The spread is the upper half's median minus the lower half's; the middle value is left out
    // when n is odd. For {1,2,3,4,5} it is 4.5 - 1.5 = 3.
    teSpread = SortedMedian(values + (n - h), h) - SortedMedian(values, h);
}

void TBreath::FindPesOnset()
{
    const TDataBuffer& pes = *study->GetPesBuffer();
    // The scan starts 32 samples after the breath start, kept at least 32 and at most 32 below the
    // Pes count.
    const int64_t a = std::min<int64_t>(std::max<int64_t>(int64_t{start} + 32, 32), int64_t{pes.GetCount()} - 32);
    int64_t best = 0;
    int64_t knee = -1;
    for (int64_t i = a; i > 32 && a - i < 128; --i) {
        const int64_t before = pes.GetAt(static_cast<uint32_t>(i - 32));
        const int64_t after = pes.GetAt(static_cast<uint32_t>(i + 32));
        if (before < after)
            continue;
        // d is four times the second difference across ±32 samples and is negative where Pes
        // bulges above the chord. Before 10, middle 12 and after 8 give -24. Only falling
        // stretches are tested.
        const int64_t d = 4 * (before - 2 * int64_t{pes.GetAt(static_cast<uint32_t>(i))} + after);
        if (d < best) {
            best = d;
            knee = i;
        }
    }
    // The sharpest bend is used only if it lies before the breath start; otherwise the onset is
    // the start.
    pesOnset = (knee >= 0 && knee < int64_t{start}) ? static_cast<uint32_t>(knee) : uint32_t{start};
}

void TBreath::ComputePesSwing()
{
    FindPesOnset();
    const TDataBuffer& pes = *study->GetPesBuffer();
    const float p = static_cast<float>(study->GetPressureGain());
    const uint32_t onset = pesOnset;
    const int64_t atOnset = pes.GetAt(onset);

    const int64_t rise = atOnset - pes.GetAt(start);
    // Pes rising from the start back to the onset counts as dynamic PEEPi; no rise gives 0.
    peepiDyn = rise > 0 ? static_cast<float>(rise) / p : 0.0f;

    if (!HasEndOfInspiration()) {
        pesSwing = kNaN;
        return;
    }
    int64_t drop = 0;
    for (uint32_t i = onset; i < endOfInspiration; ++i)
        drop = std::max(drop, atOnset - pes.GetAt(i));
    pesSwing = static_cast<float>(drop) / p;
}

bool TBreath::HasEnoughMarkedBreaths(int n) const
{
    // This breath must be marked itself. For n 3, it and two marked breaths found walking back to
    // the list head satisfy the test.
    if (!marked)
        return false;
    int found = 0;
    for (const TBreath* b = this; b; b = b->GetPrevious()) {
        if (b->marked && ++found >= n)
            return true;
    }
    return false;
}

TBreath* TBreath::LastWithPlateau()
{
    // Returns the nearest breath, this one included, with a plateau within three minutes, or
    // nullptr.
    for (TBreath* b = this; b && start - b->start < kThreeMinutes; b = b->GetPrevious()) {
        if (!std::isnan(b->GetPplat()))
            return b;
    }
    return nullptr;
}

// The pause must last at least 512 samples. A NaN pause length gives false.
bool TBreath::IsInspiratoryLongPause() const { return GetPauseLength() >= 2.0f; }

bool TBreath::IsExpiratoryLongPause() const
{
    // Needs a steady pattern, with a spread under 0.5 s, and a te at least 2 s above the median;
    // NaN in either gives false.
    return teSpread < 0.5f && te >= teMedian + 2.0f;
}

TBreath* TBreath::PreviousInspiratoryLongPause() const
{
    // Starts at the neighbour, so this breath itself is never returned.
    return Find(GetPrevious(), &TBreath::GetPrevious, &TBreath::IsInspiratoryLongPause);
}

TBreath* TBreath::NextInspiratoryLongPause() const
{
    return Find(GetNext(), &TBreath::GetNext, &TBreath::IsInspiratoryLongPause);
}

TBreath* TBreath::PreviousExpiratoryLongPause() const
{
    return Find(GetPrevious(), &TBreath::GetPrevious, &TBreath::IsExpiratoryLongPause);
}

TBreath* TBreath::NextExpiratoryLongPause() const
{
    return Find(GetNext(), &TBreath::GetNext, &TBreath::IsExpiratoryLongPause);
}

TBreath* TBreath::Latest(Test has)
{
    // The nearest match, this breath included, is found without a time limit. It is then rejected
    // if it started kThreeMinutes samples or more before this one.
    TBreath* b = Find(this, &TBreath::GetPrevious, has);
    return b && start - b->start < kThreeMinutes ? b : nullptr;
}

TBreath* TBreath::LatestInspiratoryLongPause() { return Latest(&TBreath::IsInspiratoryLongPause); }

TBreath* TBreath::LatestExpiratoryLongPause() { return Latest(&TBreath::IsExpiratoryLongPause); }

