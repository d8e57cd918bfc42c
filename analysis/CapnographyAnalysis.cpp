/*
 * Averages the CO2 of several breaths' expirations and the inspirations after them onto a per-ml
 * grid, fits the capnogram model to the averaged expiration and derives volumes, dead spaces and
 * slopes from the grid and the fit. OnBreathLocked picks the breaths, AddBreathLocked spreads each
 * one over the grid, and ComputeAverageLocked averages it and fills results, valid and message.
 * The mutex work guards the grid, results, valid, message, current and the buffers, while the
 * settings are atomics. refreshParameters copies a Frame built under work into shown under
 * published, taking work before published, and Shown hands that copy out.
 */
#include "analysis/CapnographyAnalysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model/LeastSquaresModels.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "platform/FormatValue.h"

namespace {

// Marks a value as not computed; Results starts every value here.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kGrid = CapnographyAnalysis::kGridSize;
// CO2 samples are hundredths of mmHg.
constexpr double kCo2Counts = 100.0;
// The airway dead space is looked for in the first 300 ml.
constexpr int kAirwaySearch = 300;
// How many raw slopes are averaged over the middle third of phase III for siii.
constexpr int kPhaseThreeSlopes = 10;
// Below this the auto-scale loop cannot reach the picture edge.
constexpr int kNarrowestAutoScale = 20;
// Pixels of the picture's width that AutoScale keeps out of the volume axis.
constexpr int kAutoScaleMargin = 30;

// True for volume offsets that index the grid arrays.
bool OnGrid(int64_t d) { return d >= 0 && d < kGrid; }

// A typed number in the regional (or the C) decimal notation; NaN when it is none.
double ParseNumber(std::string_view text)
{
    // Only spaces and tabs are trimmed, so " 40 " is read as 40.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    std::string s(text);
    // from_chars reads only '.', so with a regional ',' the text "5,3" becomes "5.3".
    for (char& c : s)
        if (c == DecimalSeparator())
            c = '.';
    const char* begin = s.data();
    // from_chars takes no leading '+', so one is skipped when something follows it; a lone "+"
    // fails below.
    if (s.size() > 1 && s[0] == '+')
        ++begin;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, s.data() + s.size(), value);
    // The whole text must be read: "40x", an empty text and infinities all give NaN.
    if (s.empty() || error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return kNaN;
    return value;
}

} // namespace

// The per-ml grid: sums and counts of the CO2 that fell on each volume point, and their averages.
struct CapnographyAnalysis::Grid
{
    // Sums and counts are kept apart so that each ml averages however many samples landed on it.
    std::array<float, kGrid> expiratorySums, inspiratorySums;
    std::array<int, kGrid> expiratoryCounts, inspiratoryCounts;
    std::array<float, kGrid> expiration, inspiration;
    // The highest offset any breath reached, which bounds Average and the averaged curve's length.
    int expiratoryExtent = 0, inspiratoryExtent = 0;
    // Summed expired volume; divided by breathCount it gives vteAvg.
    float summedVTe = 0;
    int breathCount = 0;

    void Clear()
    {
        expiratorySums.fill(0);
        inspiratorySums.fill(0);
        expiratoryCounts.fill(0);
        inspiratoryCounts.fill(0);
        expiration.fill(0);
        inspiration.fill(0);
        expiratoryExtent = inspiratoryExtent = 0;
        summedVTe = 0;
        breathCount = 0;
    }
    void AddExpiratory(int k, double c)
    {
        expiratorySums[size_t(k)] += float(c);
        ++expiratoryCounts[size_t(k)];
    }
    void AddInspiratory(int k, double c)
    {
        inspiratorySums[size_t(k)] += float(c);
        ++inspiratoryCounts[size_t(k)];
    }
    // Points without samples stay 0; sums 90 over 3 samples give 30.
    static void Average(const std::array<float, kGrid>& sums, const std::array<int, kGrid>& counts, int extent,
                        std::array<float, kGrid>& out)
    {
        out.fill(0);
        for (int i = 0; i <= extent && i < kGrid; ++i)
            if (counts[size_t(i)] > 0)
                out[size_t(i)] = sums[size_t(i)] / float(counts[size_t(i)]);
    }
};

CapnographyAnalysis::Results::Results()
    : vco2exp(kNaN), vco2insp(kNaN), vco2(kNaN), peco2(kNaN), etco2(kNaN), vdaw(kNaN), vtalv(kNaN), x3(kNaN),
      paco2(kNaN), vdvtBohr(kNaN), vdphys(kNaN), vdalv(kNaN), vdawVt(kNaN), vdalvVt(kNaN), vdalvVtalv(kNaN),
      siii(kNaN)
{
    parameters.fill(kNaN);
}

// displayFactor is 1 when the strip scale is 100, that is mmHg, which picks the default PaCO2;
// shown is filled at once so that Shown has a frame before any refresh.
CapnographyAnalysis::CapnographyAnalysis(StudyData* study_, double co2StripScale)
    : study(study_), stripScale(co2StripScale), displayFactor(co2StripScale / kCo2Counts),
      paco2(displayFactor == 1.0 ? kPaCO2mmHg : kPaCO2OtherUnits), grid(std::make_unique<Grid>())
{
    grid->Clear();
    shown = FrameLocked();
}

CapnographyAnalysis::~CapnographyAnalysis() = default;

// Copies only the breath count and PaCO2, not the grid or the results.
void CapnographyAnalysis::TakeSettingsOf(const CapnographyAnalysis& other)
{
    breathCountSetting.store(other.GetAverageCount(), std::memory_order_relaxed);
    paco2.store(other.GetPaCO2mmHg(), std::memory_order_relaxed);
}

// pending is raised with release order after the buffers change under work.
void CapnographyAnalysis::SetSignalBuffers(TDataBuffer* co2_, TDataBuffer* volume_)
{
    std::lock_guard guard(work);
    co2 = co2_;
    volume = volume_;
    pending.store(true, std::memory_order_release);
}

// Unlike OnBreath, this also makes the breath current, whose raw trace and rate FrameLocked and
// ValuesLocked use.
void CapnographyAnalysis::SetBreath(TBreath* breath, bool autoScaleStep)
{
    std::lock_guard guard(work);
    current = breath;
    OnBreathLocked(breath, autoScaleStep);
}

void CapnographyAnalysis::OnBreath(TBreath* breath, bool autoScaleStep)
{
    std::lock_guard guard(work);
    OnBreathLocked(breath, autoScaleStep);
}

void CapnographyAnalysis::OnBreathLocked(TBreath* breath, bool autoScaleStep)
{
    // Cleared first so that any early return leaves no earlier average valid.
    valid = false;
    message.clear();
    if (!breath || !study || !co2 || !volume)
        return;
    const int setting = GetAverageCount();
    int n = setting;
    // Setting 0 is "Marked": it averages as many breaths as are marked.
    if (setting == 0)
        n = study->MarkedBreathCount();
    const bool followMarks = study->AnyBreathMarked();
    // With marks, only marked breaths are averaged, and a numeric setting needs the passed breath
    // itself to be marked.
    if (followMarks) {
        // "Marked" averages the marked breaths whichever breath was passed.
        if (setting != 0 && !breath->IsMarked())
            return;
        if (setting != 0 && !breath->HasEnoughMarkedBreaths(n)) {
            message = kNotEnoughMarkedMessage;
            return;
        }
    } else if (setting == 0 || n > breath->GetNumber()) {
        // With nothing marked "Marked" has no breath to average.
        message = kNotEnoughBreathsMessage;
        return;
    }

    grid->Clear();
    results = Results();
    TBreath* b = breath;
    // "Marked" starts from the newest marked breath, or the first breath when the walk back
    // reaches it.
    if (setting == 0) {
        b = study->GetLastBreath();
        while (b && !b->IsMarked() && b->GetPrevious())
            b = b->GetPrevious();
    }
    // When no earlier breath remains, b stays, so 5 breaths asked of 3 add the oldest three times.
    for (int i = 0; i < n && b; ++i) {
        AddBreathLocked(*b);
        TBreath* previous = b->GetPrevious();
        if (followMarks)
            while (previous && !previous->IsMarked() && previous->GetPrevious())
                previous = previous->GetPrevious();
        // The oldest breath fills the remaining places.
        if (previous)
            b = previous;
    }
    ComputeAverageLocked();
    // Scales only after a valid average and only where the picture is wide enough for AutoScale's
    // loops.
    if (valid && autoScaleStep && IsAutoScale()) {
        const int width = pictureWidth.load(std::memory_order_relaxed);
        if (width - kAutoScaleMargin >= kNarrowestAutoScale)
            scale.store(AutoScale(results.vteAvg, width, GetScale()), std::memory_order_relaxed);
    }
}

// Needs a next breath whose inspiration has begun, since that inspiration is paired with this
// expiration.
void CapnographyAnalysis::AddBreathLocked(const TBreath& breath)
{
    // The expiration is paired with the inspiration that follows it.
    const TBreath* next = breath.GetNext();
    if (!next || !(next->GetStart() < next->GetEndOfInspiration()))
        return;
    const uint32_t e = breath.GetEndOfInspiration(), end = breath.GetEnd();
    // Without a known end of inspiration there is no expiration to read.
    if (!(breath.GetStart() < e && e < end))
        return;
    const auto vol = [this](uint32_t j) { return int64_t(volume->GetAt(j)); };
    const auto gas = [this](uint32_t j) { return co2->GetAt(j) / kCo2Counts; };
    Grid& g = *grid;
    // Offsets count ml exhaled since the end of inspiration: ve - vol(j) grows as the lung
    // empties.
    const int64_t ve = vol(e);
    ++g.breathCount;
    g.summedVTe += float(ve - vol(end));

    const double ce = gas(e);
    // Offset 0 gets the sample at e only when at least three samples follow and volume falls right
    // after e.
    if (e + 2 < end && ve - vol(e + 1) > 0)
        g.AddExpiratory(0, ce);
    int64_t k0 = 0;
    double previous = ce;
    // Ml between two samples get linear CO2: 20 at offset 10 and 28 at offset 14 give 22, 24 and
    // 26 at 11 to 13. A flat or backward step interpolates nothing but still adds its sample.
    for (uint32_t j = e + 1; j <= end; ++j) {
        const int64_t d = ve - vol(j);
        // A volume off the grid ends this breath's part; what it added stays.
        if (!OnGrid(d))
            return;
        const double c = gas(j);
        for (int64_t k = k0 + 1; k < d; ++k)
            g.AddExpiratory(int(k), previous + (c - previous) * double(k - k0) / double(d - k0));
        g.AddExpiratory(int(d), c);
        k0 = d;
        previous = c;
    }
    // The extent is the last offset read, not the largest one.
    g.expiratoryExtent = std::max(g.expiratoryExtent, int(k0));

    // Inspiratory offsets rise from the volume at the next breath's start.
    const uint32_t s = next->GetStart(), i = next->GetEndOfInspiration();
    const int64_t vs = vol(s);
    int64_t dPrevious = 0, filled = 0;
    previous = 0;
    for (uint32_t j = s; j < i; ++j) {
        const int64_t d = vol(j) - vs;
        const double c = gas(j);
        // After a stretch off the grid, filling resumes after the last point filled.
        for (int64_t k = filled + 1; k < d && k < kGrid; ++k) {
            // When d equals dPrevious the previous CO2 is repeated instead of dividing by zero.
            g.AddInspiratory(int(k), d == dPrevious ? previous
                                                    : previous + (c - previous) * double(k - dPrevious) /
                                                                     double(d - dPrevious));
            filled = k;
        }
        if (OnGrid(d)) {
            g.AddInspiratory(int(d), c);
            filled = d;
            g.inspiratoryExtent = std::max(g.inspiratoryExtent, int(d));
        }
        dPrevious = d;
        previous = c;
    }
}

// With no breath added nothing is computed and valid stays false.
void CapnographyAnalysis::ComputeAverageLocked()
{
    Grid& g = *grid;
    if (g.breathCount < 1)
        return;
    Results& r = results;
    // Truncated mean: 1001.6 ml gives 1001.
    r.vteAvg = int(std::trunc(g.summedVTe / float(g.breathCount)));
    if (!OnGrid(r.vteAvg) || g.expiratoryExtent >= kGrid || g.inspiratoryExtent >= kGrid) {
        message = kOffGridMessage;
        return;
    }
    Grid::Average(g.expiratorySums, g.expiratoryCounts, g.expiratoryExtent, g.expiration);
    Grid::Average(g.inspiratorySums, g.inspiratoryCounts, g.inspiratoryExtent, g.inspiration);
    const int vte = r.vteAvg;
    const float* expiration = g.expiration.data();

    // From the grid alone.
    r.vco2exp = r.vco2insp = r.etco2 = 0;
    // Per-ml CO2 over 0 .. vte, turned into volumes by kCo2PressurePerMl; etco2 is the averaged
    // expiration's peak.
    for (int k = 0; k <= std::min(vte, kGrid - 1); ++k) {
        r.vco2exp += g.expiration[size_t(k)] / kCo2PressurePerMl;
        r.vco2insp += g.inspiration[size_t(k)] / kCo2PressurePerMl;
        r.etco2 = std::max(r.etco2, double(g.expiration[size_t(k)]));
    }
    r.vco2 = r.vco2exp - r.vco2insp;
    // !(x > 0) also catches NaN.
    if (!(r.etco2 > 0)) {
        // A flat zero curve cannot be fitted: spare the minimiser both tries.
        r.parameters.fill(kNaN);
        message = kNoCo2Message;
        return;
    }
    const bool fitted = FitCapnogram(expiration, vte, r.parameters.data(), kCapnogramParameters);
    // The airway dead space is where the averaged CO2 rises most steeply within the first 300 ml.
    r.vdaw = FindMaxRawSlope(expiration, std::min(vte, kAirwaySearch));
    r.vtalv = vte - r.vdaw;
    // PaCO2 is read at the middle of the alveolar volume: vte 500 and vdaw 150 give vtalv 350 and
    // x3 325.
    r.x3 = r.vdaw + r.vtalv / 2;
    if (vte > 0) {
        r.peco2 = r.vco2 * kCo2PressurePerMl / vte;
        r.vdawVt = r.vdaw / vte;
    }
    // Grid results stand even when the fit fails; the fit only adds the values below.
    valid = true;

    // From the fitted curve: a fit that does not follow the average leaves these not computed.
    if (!fitted) {
        r.parameters.fill(kNaN);
        // Fewer points than parameters gets its own message.
        message = vte < kCapnogramParameters ? kTooFewPointsMessage : kNoFitMessage;
        return;
    }
    const int m = FindCapnogramPhases(r.parameters.data(), vte);
    r.paco2 = CapnogramModel(r.x3, r.parameters.data());
    if (r.paco2 > 0) {
        // Bohr's dead space fraction with the model's PaCO2 at x3.
        r.vdvtBohr = (r.paco2 - r.peco2) / r.paco2;
        r.vdphys = vte * r.vdvtBohr;
        r.vdalv = r.vdphys - r.vdaw;
    }
    // vdalv stays NaN when PaCO2 is not positive, and so does this ratio.
    r.vdalvVt = r.vdalv / vte;
    if (r.vtalv > 0)
        r.vdalvVtalv = r.vdalv / r.vtalv;
    // Phase III runs from the sharpest bend m to vte; its middle third is sampled ten times, so m
    // 100 and vte 400 give v 200, w 300, step 11 and indices 200 .. 299, each capped at vte where
    // RawSlope gives 0.
    if (vte > m) {
        const int v = int(std::trunc(m + (vte - m) / 3.0));
        const int w = int(std::trunc(m + (vte - m) * 2 / 3.0));
        const int step = std::max((w - v) / 9, 1);
        double sum = 0;
        for (int l = 0; l < kPhaseThreeSlopes; ++l)
            sum += RawSlope(expiration, vte, std::min(v + step * l, vte), kRawSlopeWindow);
        r.siii = sum / kPhaseThreeSlopes;
        r.phase3First = v;
        r.phase3Last = w;
    }
}

// a(scale) is the pixel width of vteAvg at that scale plus 20. The first loop lowers s while it
// fits, the second raises it until it fits: vteAvg 490 and c 270 give a(s) = 13500 / s + 20, so
// 54, from 50 or from 100.
int CapnographyAnalysis::AutoScale(int vteAvg, int width, int s)
{
    const int64_t c = int64_t(width) - kAutoScaleMargin;
    if (c < kNarrowestAutoScale)
        return s;
    s = std::max(s, 1);
    const auto a = [&](int64_t scale) { return (int64_t(vteAvg) + 10) * c / (10 * scale) + 20; };
    while (s >= 2 && a(s) < c)
        --s;
    while (a(s) > c)
        ++s;
    return s;
}

// While paused shown keeps its old frame.
void CapnographyAnalysis::refreshParameters()
{
    if (IsPaused())
        return;
    std::lock_guard guard(work);
    Frame f = FrameLocked();
    std::lock_guard shownGuard(published);
    shown = std::move(f);
    pending.store(true, std::memory_order_release);
}

void CapnographyAnalysis::Reset()
{
    {
        // Closed before refreshParameters, which takes work itself.
        std::lock_guard guard(work);
        current = nullptr;
        grid->Clear();
        results = Results();
        valid = false;
        message.clear();
    }
    refreshParameters();
}

CapnographyAnalysis::Frame CapnographyAnalysis::FrameLocked() const
{
    Frame f;
    f.valid = valid;
    f.message = message;
    f.breathCount = grid->breathCount;
    f.hasBreath = current != nullptr;
    if (current && co2 && volume) {
        const uint32_t e = current->GetEndOfInspiration(), end = current->GetEnd();
        if (current->GetStart() < e && e < end) {
            // More than kShortestExpiration samples between end of inspiration and end.
            f.longExpiration = e + kShortestExpiration < end;
            const double ve = volume->GetAt(e);
            for (uint32_t j = e; j < end; ++j) {
                f.breathVolume.push_back(ve - volume->GetAt(j));
                f.breathCo2.push_back(co2->GetAt(j) / kCo2Counts);
            }
        }
    }
    if (valid) {
        f.results = results;
        // At least vteAvg points, or up to the extent, capped at the grid.
        const int reach = std::min(std::max(results.vteAvg, grid->expiratoryExtent + 1), kGrid);
        f.averaged.assign(grid->expiration.begin(), grid->expiration.begin() + reach);
    }
    const Values v = ValuesLocked();
    const auto text = [&](Text t, double value, int decimals, int digits = 4) {
        f.texts[size_t(t)] = FormatValue(float(value), decimals, digits);
    };
    text(kVdVtBohrText, v.vdvtBohr, 2);
    text(kBohrEnghoffText, v.vdvtBohrEnghoff, 2);
    text(kEtCO2Text, v.etco2, 1);
    text(kSIIIText, v.siii, 3);
    text(kPACO2Text, v.paco2Model, 1);
    text(kVCO2Text, v.vco2, 1);
    text(kVCO2inspText, v.vco2insp, 1);
    text(kPECO2Text, v.peco2, 2);
    text(kVTalvText, v.vtalv, 1);
    text(kVDphysText, v.vdphys, 2, 5);
    text(kVDawText, v.vdaw, 2);
    text(kVDalvText, v.vdalv, 2);
    text(kVdawVtText, v.vdawVt, 2);
    text(kVdalvVtText, v.vdalvVt, 2);
    text(kVdalvVtalvText, v.vdalvVtalv, 2);
    return f;
}

CapnographyAnalysis::Values CapnographyAnalysis::ValuesLocked() const
{
    Values v;
    v.vco2min = v.vteAvg = v.vdvtBohrEnghoff = kNaN;
    if (valid) {
        const int setting = GetAverageCount();
        // vteAvg is shown only once as many breaths as the setting have been averaged.
        if (setting == 0 || grid->breathCount >= setting)
            v.vteAvg = results.vteAvg;
        if (current)
            v.vco2min = results.vco2 * current->GetRR();
        // Bohr-Enghoff takes the arterial PCO2 in whole mmHg.
        const double p = std::trunc(GetPaCO2mmHg());
        if (p > 0 && results.vteAvg > 0)
            v.vdvtBohrEnghoff = (p - results.peco2) / p;
    }
    // CO2 values are divided back into display units; positive turns negative volumes into 0.
    const auto co2Value = [this](double mmHg) { return valid ? mmHg / displayFactor : kNaN; };
    const auto value = [this](double x) { return valid ? x : kNaN; };
    const auto positive = [this](double x) { return valid ? std::max(x, 0.0) : kNaN; };
    v.etco2 = co2Value(results.etco2);
    v.vco2 = value(results.vco2);
    v.vco2insp = value(results.vco2insp);
    v.paco2Model = co2Value(results.paco2);
    v.peco2 = co2Value(results.peco2);
    v.paco2 = co2Value(GetPaCO2mmHg());
    v.vdvtBohr = value(results.vdvtBohr);
    v.vdphys = value(results.vdphys);
    v.vdaw = value(results.vdaw);
    v.vdalv = positive(results.vdalv);
    v.vtalv = positive(results.vtalv);
    v.vdalvVtalv = value(results.vdalvVtalv);
    v.vdawVt = value(results.vdawVt);
    v.vdalvVt = value(results.vdalvVt);
    v.siii = co2Value(results.siii);
    return v;
}

// A pointer to a Values member lets a caller read one value under the lock.
double CapnographyAnalysis::Get(double Values::*field) const
{
    std::lock_guard guard(work);
    return ValuesLocked().*field;
}

bool CapnographyAnalysis::IsValid() const
{
    std::lock_guard guard(work);
    return valid;
}

std::string CapnographyAnalysis::Message() const
{
    std::lock_guard guard(work);
    return message;
}

CapnographyAnalysis::Results CapnographyAnalysis::GetResults() const
{
    std::lock_guard guard(work);
    return results;
}

CapnographyAnalysis::Frame CapnographyAnalysis::Shown() const
{
    std::lock_guard guard(published);
    return shown;
}

int CapnographyAnalysis::UpBreath()
{
    return breathCountSetting.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Stops at 0, the "Marked" setting.
int CapnographyAnalysis::DownBreath()
{
    int n = GetAverageCount();
    if (n > 0)
        breathCountSetting.store(--n, std::memory_order_relaxed);
    return n;
}

// One press moves one display unit, stored in mmHg.
void CapnographyAnalysis::UpPaCO2() { paco2.store(GetPaCO2mmHg() + displayFactor, std::memory_order_relaxed); }

void CapnographyAnalysis::DownPaCO2()
{
    // Never below 0: in kPa a whole unit is more than the default leaves after five presses.
    const double p = GetPaCO2mmHg();
    if (p > 0)
        paco2.store(std::max(0.0, p - displayFactor), std::memory_order_relaxed);
}

CapnographyAnalysis::Answer CapnographyAnalysis::AcceptPaCO2Text(std::string_view text, std::string* shown_)
{
    const double typed = ParseNumber(text);
    if (std::isnan(typed))
        return Answer::NotANumber;
    if (typed < 0)
        return Answer::Negative;
    const std::string shownText = FormatValue(float(typed), 2, 4);
    // The typed value is reparsed as shown, truncated to a whole display unit and stored in mmHg,
    // so "40.6" in mmHg stores 40.
    paco2.store(std::trunc(ParseNumber(shownText)) * displayFactor, std::memory_order_relaxed);
    if (shown_)
        *shown_ = shownText;
    return Answer::Accepted;
}

std::string CapnographyAnalysis::PaCO2Text() const { return FormatValue(float(GetPaCO2mmHg() / displayFactor), 2, 4); }

void CapnographyAnalysis::UpScale() { scale.fetch_add(kScaleStep, std::memory_order_relaxed); }

// The scale never goes below 1.
void CapnographyAnalysis::DownScale() { scale.store(std::max(GetScale() - kScaleStep, 1), std::memory_order_relaxed); }
