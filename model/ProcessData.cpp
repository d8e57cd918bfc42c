/*
 * Turns the sample stream into per-breath values. AddSample appends each sample to the live
 * signals and, when breath analysis is on, runs the no-flow, plateau and occlusion detectors.
 * OnBreathStart locates the new inspiration onset and then analyses the breath between the
 * previous onset and this one: end of inspiration, Pes knee and swing, PEEPi,dyn, dynamic lung
 * compliance and PLee. It then hands indices and buffers to the PTP, Campbell and stress-index
 * analyses. ReanalyseBreath repeats that pass for a stored breath. Positions are absolute sample
 * indices, and GetBack is given the distance n - index back from the newest sample.
 */
#include "model/ProcessData.h"

#include "model/AnalysisInterfaces.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "model/TOcclusion.h"
#include "platform/AvxState.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Every per-breath value that was not computed is set to this, and so is every getter whose
// analysis is absent.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Bound, in samples back, of each WalkToOnset walk.
constexpr uint32_t kOnsetSearch = 200;
// Bound of FindPLee's backward walk; past it, PLee keeps its previous value.
constexpr uint32_t kPLeeSearch = 500000;
// A plateau needs more than this many consecutive steady samples, i.e. the 52nd.
constexpr int kPlateauRun = 51;
// This gives 256 samples per second.
constexpr uint32_t kSamplesPerMinute = 60 * 256;

} // namespace

ProcessData::ProcessData(IPtpAnalysis* ptp_, ICampbellAnalysis* campbell_, IStressIndexAnalysis* stressIndex_,
                         ICapnographyAnalysis* capnography_, IOcclusionMonitor* occlusions_,
                         StudySignals* liveSignals, bool reviewProgram)
    : ptp(ptp_), campbell(campbell_), stressIndex(stressIndex_), capnography(capnography_),
      occlusions(occlusions_), signals(liveSignals), study(liveSignals->GetOwner()),
      flow(*liveSignals->GetFlowBuffer()), rawVolume(*liveSignals->GetRawVolumeBuffer()),
      paw(*liveSignals->GetPawBuffer()), pes(*liveSignals->GetPesBuffer()),
      ptransp(*liveSignals->GetPtranspBuffer()), review(reviewProgram)
{
    if (capnography)
        capnography->SetSignalBuffers(liveSignals->GetCO2Buffer(), liveSignals->GetVolumeBuffer());
}

// Delegates with no occlusion monitor, so a re-analysing copy never reports occlusions; it shares
// like's signals and study.
ProcessData::ProcessData(IPtpAnalysis* ptp_, ICampbellAnalysis* campbell_, IStressIndexAnalysis* stressIndex_,
                         ICapnographyAnalysis* capnography_, const ProcessData& like)
    : ProcessData(ptp_, campbell_, stressIndex_, capnography_, nullptr, like.signals, like.review)
{
    // Straight into the values: the study's gains are like's already, and another thread may read them.
    flowScale.store(like.flowScale.load(std::memory_order_relaxed), std::memory_order_relaxed);
    pressureScale.store(like.pressureScale.load(std::memory_order_relaxed), std::memory_order_relaxed);
    sampleCount.store(like.GetSampleCount(), std::memory_order_relaxed);
}

void ProcessData::SetFlowScale(double scale)
{
    flowScale.store(scale, std::memory_order_relaxed);
    // The study keeps the gain as a float. ComputeBreath reads the pressure gain back from the
    // study to scale Ptransp.
    if (study)
        study->SetFlowGain(static_cast<float>(scale));
}

void ProcessData::SetPressureScale(double scale)
{
    pressureScale.store(scale, std::memory_order_relaxed);
    if (study)
        study->SetPressureGain(static_cast<float>(scale));
}

void ProcessData::AddSample(int, int, int flowValue, int volume, int rawVolumeValue, int pawValue, int pesValue,
                            int ptranspValue, int pga, int pdi, int co2, bool breathAnalysis)
{
    // A plain load and store is used rather than fetch_add, because only the feeding thread writes
    // the count.
    sampleCount.store(sampleCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    signals->PushSamples(flowValue, volume, rawVolumeValue, pawValue, pesValue, ptranspValue, pga, pdi, co2);
    // The order matters: DetectPlateau uses the no-flow flag and count that DetectNoFlow has just
    // updated for this sample.
    if (breathAnalysis) {
        DetectNoFlow();
        DetectPlateau();
        DetectOcclusion();
    }
}

void ProcessData::DetectNoFlow()
{
    const double f = std::abs(flow.GetLast());
    const double threshold = 2.0 * flowScale.load(std::memory_order_relaxed);
    // The states are: 0 no flow, 1 flow being confirmed, 2 flowing, and 3 quiet being confirmed.
    // Each change needs 10 consecutive samples on the other side of 2 × flow scale; a scale of 5
    // gives a threshold of 10 counts.
    switch (noFlowState) {
    case 0:
        noFlowFlag = 1;
        ++noFlowCount;
        if (f > threshold) {
            noFlowState = 1;
            noFlowDebounce = 10;
        }
        break;
    case 1:
        ++noFlowCount;
        if (f > threshold) {
            if (--noFlowDebounce == 0) {
                noFlowState = 2;
                // The 10 samples counted while flow was being confirmed were not quiet, so they
                // come off the count.
                noFlowCount -= 10;
            }
        } else {
            // One quiet sample cancels the confirmation, and the count goes on.
            noFlowState = 0;
        }
        break;
    case 2:
        noFlowFlag = 0;
        if (f < threshold) {
            noFlowState = 3;
            noFlowDebounce = 10;
        }
        break;
    case 3:
        if (f < threshold) {
            if (--noFlowDebounce == 0) {
                noFlowState = 0;
                // The count restarts only once quiet is confirmed; the flag returns to 1 at the
                // next sample, in state 0.
                noFlowCount = 0;
            }
        } else {
            noFlowState = 2;
        }
        break;
    default:
        noFlowState = 0;
    }
}

void ProcessData::DetectPlateau()
{
    const int p = ptransp.GetLast();
    if (phase == kInspiration) {
        if (plateauMark == PlateauMark::Idle)
            plateauMark = PlateauMark::Searching;
        // Steady means Ptransp stays within 2 × pressure scale of the sample that opened the run;
        // a scale of 10 allows ±20 counts. The reference does not move during a run, so slow drift
        // also breaks it.
        if (noFlowFlag == 1 && noFlowCount > 12 && std::abs(plateauReference - p) < 2.0 * pressureScale.load(std::memory_order_relaxed)) {
            // Once a plateau is found, each further steady sample updates plateauValue, so PLei is
            // the last steady Ptransp of the inspiration.
            if (++plateauRun > kPlateauRun) {
                plateauMark = PlateauMark::Found;
                plateauValue = p;
            }
        } else {
            plateauReference = p;
            plateauRun = 0;
        }
        return;
    }
    // Once per inspiration, at the first sample of another phase.
    if (plateauMark == PlateauMark::Idle)
        return;
    // PLei becomes the plateau value clamped to ±100 × pressure scale, or 0 when the inspiration
    // had no plateau. For example, a scale of 10 clamps at ±1000 counts.
    const double limit = 100.0 * pressureScale.load(std::memory_order_relaxed);
    const double value = plateauMark == PlateauMark::Found ? plateauValue : 0;
    pLei.store(static_cast<int>(std::clamp(value, -limit, limit)), std::memory_order_relaxed);
    plateauMark = PlateauMark::Idle;
}

void ProcessData::DetectOcclusion()
{
    const int f = flow.GetLast();
    const int p = paw.GetLast();
    const double flowLimit = 12.0 * flowScale.load(std::memory_order_relaxed);
    const double pawRange = 5.0 * pressureScale.load(std::memory_order_relaxed);
    const uint32_t n = GetSampleCount();
    // Flow exactly at the limit counts neither as flowing nor, in state 0, as quiet.
    const bool flowing = std::abs(f) > flowLimit;
    auto track = [&] {
        lowestPaw = std::min(lowestPaw, p);
        highestPaw = std::max(highestPaw, p);
    };
    auto reference = [&] {
        referenceFlow = f;
        referencePaw = p;
        occlusionStart = n;
        lowestPaw = p;
        highestPaw = p;
    };

    // The states are: 0 waits for quiet flow, 1 needs more than 50 quiet samples, 2 waits for Paw
    // to spread over more than 5 × pressure scale, 3 holds for 26 more samples, 4 follows the
    // largest Paw deviation until flow resumes, and 5 waits 51 samples. Flow in states 1..3
    // abandons the search.
    switch (occlusionState) {
    case 0:
        if (std::abs(f) < flowLimit) {
            occlusionState = 1;
            occlusionCounter = 0;
        }
        break;
    case 1:
        if (flowing) {
            occlusionState = 0;
        } else if (++occlusionCounter > 50) {
            occlusionState = 2;
            // The occlusion starts at the 51st quiet sample, with that sample's flow and Paw as
            // reference.
            reference();
        }
        break;
    case 2:
        if (flowing) {
            occlusionState = 0;
            break;
        }
        // Early on the reference follows the flow down to its smallest value.
        if (++occlusionCounter < 256 && std::abs(f) < std::abs(referenceFlow))
            reference();
        // The counter continues from 51, so the reference can move during the first 204 samples of
        // this state; each move restarts the Paw range at its sample.
        track();
        if (highestPaw - lowestPaw > pawRange) {
            occlusionState = 3;
            occlusionCounter = 0;
        }
        break;
    case 3:
        if (flowing) {
            occlusionState = 0;
            break;
        }
        track();
        // The range only widens here, so this waits for the 26th further quiet sample.
        if (highestPaw - lowestPaw > pawRange && ++occlusionCounter > 25) {
            occlusionState = 4;
            occlusionPeak = n;
            // Deviations are measured from the reference Paw, not from the range.
            largestDeviation = std::abs(p - referencePaw);
        }
        break;
    case 4:
        if (!flowing) {
            track();
            if (std::abs(p - referencePaw) > largestDeviation) {
                largestDeviation = std::abs(p - referencePaw);
                occlusionPeak = n;
            }
            break;
        }
        // Flow has resumed, so the record spans from the reference sample through the peak
        // deviation to this sample.
        occlusionState = 5;
        occlusionCounter = 0;
        {
            auto* record = new TOcclusion(study, occlusionStart, occlusionPeak, n); // the study owns it
            if (occlusions) {
                if (occlusions->IsAutoChecked())
                    occlusions->ShowOcclusion(record);
                else
                    occlusions->UpdateArrowGlyphs();
            }
        }
        break;
    case 5:
        // Counts every sample, flowing or not, as a hold-off after an occlusion.
        if (++occlusionCounter > 50)
            occlusionState = 0;
        break;
    default:
        occlusionState = 0;
    }
}

uint32_t ProcessData::WalkToOnset() const
{
    const double threshold = 2.0 * flowScale.load(std::memory_order_relaxed);
    uint32_t k = 0;
    // Example: with 5 quiet samples at the newest end and 40 above threshold before them, the
    // first walk stops at 5, the jump makes 15, and the second walk stops at 45, the quiet sample
    // before the inspiration.
    while (k < kOnsetSearch && flow.GetBack(k) < threshold)
        ++k;
    // If the first walk reached the bound, this makes 210, and the second walk does not run.
    k += 10;
    while (k < kOnsetSearch && flow.GetBack(k) > threshold)
        ++k;
    return k;
}

uint32_t ProcessData::FindInspirationOnsetBack() const { return WalkToOnset(); }

void ProcessData::FindBreathStart()
{
    // Saved before the new start overwrites it, because OnBreathStart analyses the breath between
    // the two.
    previousBreathStart = GetBreathStart();
    const uint32_t k = WalkToOnset();
    const uint32_t n = GetSampleCount();
    // A distance beyond n would fall before the first sample, so the start clamps to 0.
    breathStart.store(k > n ? 0 : n - k, std::memory_order_relaxed);
}

void ProcessData::OnBreathStart()
{
    phase = kInspiration;
    FindBreathStart();
    // While a review study loads, only the breath start is tracked.
    if (IsAnalysisSuspended())
        return;
    ComputeBreath(previousBreathStart, GetBreathStart());
    // PLee is searched back from the newest sample.
    FindPLee(GetSampleCount());
}

void ProcessData::FindPLee(uint32_t index)
{
    // An index past the sample count has no distance back, so nothing is taken.
    if (index > GetSampleCount())
        return;
    uint32_t n = GetSampleCount() - index;
    // Skips back over samples with flow above 4 counts, then 50 more, and takes Ptransp there.
    while (n < kPLeeSearch && flow.GetBack(n) > 4)
        ++n;
    n += 50;
    if (n < kPLeeSearch)
        pLee.store(ptransp.GetBack(n), std::memory_order_relaxed);
}

uint32_t ProcessData::FindPesKnee(uint32_t a) const
{
    const uint32_t n = GetSampleCount();
    const uint32_t back = n - a;
    int64_t best = 0;
    uint32_t knee = 0;
    bool found = false;
    // Scans 128 distances, from the breath start to 127 samples before it, never nearer than 32 to
    // the newest sample so that i - 32 stays valid.
    for (uint32_t i = std::max<uint32_t>(back, 32); i <= back + 127; ++i) {
        const int64_t later = pes.GetBack(i - 32);
        const int64_t earlier = pes.GetBack(i + 32);
        if (earlier <= later)
            continue; // only where Pes is falling
        // Four times the second difference over ±32 samples; the most negative value marks the
        // sharpest downward bend. Example: earlier 100, middle 90 and later 60 give 4 × (60 − 180
        // + 100) = −80.
        const int64_t d = 4 * (later - 2 * int64_t{pes.GetBack(i)} + earlier);
        if (d < best) {
            best = d;
            knee = i;
            found = true;
        }
    }
    // Only a negative d is kept, since best starts at 0; otherwise the result is n.
    return found ? n - knee : n;
}

void ProcessData::ComputeBreath(uint32_t a, uint32_t end)
{
    const uint32_t n = GetSampleCount();
    // The breath needs 32 samples and non-negative flow 32 samples after its start; otherwise
    // every per-breath value becomes NaN.
    if (uint64_t{a} + 32 > n || flow.GetBack(n - a - 32) < 0) {
        SkipBreath();
        return;
    }

    uint32_t back = n - a - 32;
    // Walks forward in time from start + 32 to the first sample whose flow is not positive: the
    // end of inspiration.
    while (back > 0 && flow.GetBack(back) > 0)
        --back;
    if (back == 0) {
        // Inspiration still going at the newest sample: no end of inspiration.
        SkipBreath();
        return;
    }
    const uint32_t x = n - back;
    endOfInspiration.store(x, std::memory_order_relaxed);

    uint32_t e = FindPesKnee(a);
    const int64_t atKnee = pes.GetBack(n - e);
    int64_t swing = 0;
    // Swing is the largest fall of Pes below its knee value between the knee and the breath end.
    // It starts at 0, so it is never negative.
    for (uint32_t i = e; i < end; ++i)
        swing = std::max(swing, atKnee - pes.GetBack(n - i));
    pesSwing.store(static_cast<double>(swing), std::memory_order_relaxed);

    // With no knee found, e is n, and a - n wraps to a large unsigned value, so this also takes
    // the breath start.
    if (a - e > 256)
        e = a; // no knee in reach
    // This is the Pes fall from the knee to the breath start, in counts; it is 0 when e is a or
    // Pes rose.
    const int rise = pes.GetBack(n - e) - pes.GetBack(n - a);
    const int peepi = std::max(rise, 0);
    peepiDyn.store(peepi, std::memory_order_relaxed);

    double cl = 0.0;
    const double gain = study ? study->GetPressureGain() : 1;
    // Example: raw volume up 500 counts and Ptransp up 100 counts with gain 10 give deltaPL 10 and
    // CL 50. Without a study, the gain is 1.
    const double deltaPL = (int64_t{ptransp.GetBack(n - x)} - ptransp.GetBack(n - a)) / gain;
    if (deltaPL != 0.0) {
        cl = (int64_t{rawVolume.GetBack(n - x)} - rawVolume.GetBack(n - a)) / deltaPL;
        // A negative or NaN compliance is stored as 0, as is an unchanged Ptransp.
        if (!(cl > 0.0))
            cl = 0.0;
    }
    clDyn.store(cl, std::memory_order_relaxed);

    // PTP gets absolute indices of the knee, the start and the end of inspiration; Campbell gets
    // distances back from the newest sample.
    if (ptp)
        ptp->LoadBreath(e, a, x, &flow, &pes, &rawVolume, &paw, cl, n);
    if (campbell)
        campbell->LoadBreath(n - a, n - end, n - x, &pes, &rawVolume, cl, peepi);
    // The live stress index is fed only in the acquisition program; ReanalyseBreath feeds it
    // itself.
    if (stressIndex && !review && !IsAnalysisSuspended())
        stressIndex->OnBreath(a, x, &flow, &paw, n, &ptransp);
}

void ProcessData::SkipBreath()
{
    endOfInspiration.store(0, std::memory_order_relaxed);
    pesSwing.store(kNaN, std::memory_order_relaxed);
    peepiDyn.store(kNaN, std::memory_order_relaxed);
    clDyn.store(kNaN, std::memory_order_relaxed);
    if (ptp)
        ptp->Reset();
    if (campbell)
        campbell->Reset();
}

void ProcessData::RecomputeBreath(TBreath* breath, bool selecting)
{
    // The review program's breath selection runs here on the GUI thread, straight after painting.
    ClearAvxUpperState();
    if (!breath)
        return;
    breath->Compute();
    ReanalyseBreath(*breath, selecting);
}

void ProcessData::ReanalyseBreath(TBreath& breath, bool selecting)
{
    const uint32_t a = breath.GetStart();
    const TBreath* next = breath.GetNext();
    // The last stored breath has no next breath, so its end is its own start and the swing loop
    // runs over nothing.
    const uint32_t b = next ? next->GetStart() : a;
    if (capnography)
        capnography->SetBreath(&breath, selecting);
    ComputeBreath(a, b);
    FindPLee(b);

    if (stressIndex) {
        stressIndex->Restart(0);
        // Example: a 2-minute interval gives a window of 30720 samples.
        const double window = stressIndex->GetIntervalMinutes() * kSamplesPerMinute;
        // Walks back from this breath, always taking it, and stops at the first earlier breath
        // starting a full window or more before b.
        for (const TBreath* w = &breath; w; w = w->GetPrevious()) {
            const uint32_t start = w->GetStart();
            if (w != &breath && !(static_cast<double>(b - start) < window))
                break;
            // Each inspiration ends at the first non-positive flow from 64 samples after its
            // start, never past b.
            uint32_t i = start + 64;
            while (i < b && flow.GetAt(i) > 0)
                ++i;
            stressIndex->CopyBreath(start, std::min(i, b), &flow, &paw, &ptransp);
        }
        stressIndex->Compute();
        // The review program's export computes without showing, while selection and acquisition
        // show the results.
        if (!review || selecting)
            stressIndex->ShowResults(0);
        stressIndex->Restart(0);
    }
    if (capnography && !review)
        capnography->OnBreath(&breath, selecting);
}

void ProcessData::ResetDetectors()
{
    noFlowState = 0;
    noFlowFlag = 0;
    noFlowCount = 0;
    noFlowDebounce = 0;
    plateauReference = 0;
    plateauMark = PlateauMark::Idle;
    plateauValue = 0;
    plateauRun = 0;
    occlusionState = 0;
    occlusionCounter = 0;
    referenceFlow = 0;
    referencePaw = 0;
    occlusionStart = 0;
    occlusionPeak = 0;
    // The range starts inverted, so it is empty until reference() sets both bounds to one Paw
    // sample.
    lowestPaw = 10000;
    highestPaw = -10000;
    largestDeviation = 0;
}

void ProcessData::Reset()
{
    pLee.store(0, std::memory_order_relaxed);
    pLei.store(0, std::memory_order_relaxed);
    // Reset sets the per-breath values to 0, whereas SkipBreath sets them to NaN.
    pesSwing.store(0.0, std::memory_order_relaxed);
    peepiDyn.store(0.0, std::memory_order_relaxed);
    clDyn.store(0.0, std::memory_order_relaxed);
    breathStart.store(0, std::memory_order_relaxed);
    previousBreathStart = 0;
    endOfInspiration.store(0, std::memory_order_relaxed);
    sampleCount.store(0, std::memory_order_relaxed);
    // Starting in expiration keeps DetectPlateau idle until the next breath start.
    phase = kExpiration;
    // A half-detected occlusion or plateau must not finish in the next study with old indices.
    ResetDetectors();
}

double ProcessData::GetPtpPeepi() const { return ptp ? ptp->GetPtpPeepi() : kNaN; }
double ProcessData::GetPtpNonPeepi() const { return ptp ? ptp->GetPtpNonPeepi() : kNaN; }
double ProcessData::GetPtpRes() const { return ptp ? ptp->GetPtpRes() : kNaN; }
double ProcessData::GetPtpSystem() const { return ptp ? ptp->GetPtpSystem() : kNaN; }
double ProcessData::GetPtpPatient() const { return ptp ? ptp->GetPtpPatient() : kNaN; }
double ProcessData::GetPtpVentilator() const { return ptp ? ptp->GetPtpVentilator() : kNaN; }
double ProcessData::GetWobInsp() const { return campbell ? campbell->GetWobInsp() : kNaN; }
double ProcessData::GetWobEsp() const { return campbell ? campbell->GetWobEsp() : kNaN; }
double ProcessData::GetWobEspAct() const { return campbell ? campbell->GetWobEspAct() : kNaN; }
double ProcessData::GetWobElast() const { return campbell ? campbell->GetWobElast() : kNaN; }
double ProcessData::GetWobPeepi() const { return campbell ? campbell->GetWobPeepi() : kNaN; }
double ProcessData::GetWobElastNeg() const { return campbell ? campbell->GetWobElastNeg() : kNaN; }
// An absent stress-index analysis reads 0 here, not NaN.
double ProcessData::TakeStressIndex() { return stressIndex ? stressIndex->TakeStressIndex() : 0.0; }
double ProcessData::TakeStressIndexTransp() { return stressIndex ? stressIndex->TakeStressIndexTransp() : 0.0; }
double ProcessData::GetEtCO2() const { return capnography ? capnography->GetEtCO2() : kNaN; }
double ProcessData::GetVCO2() const { return capnography ? capnography->GetVCO2() : kNaN; }
double ProcessData::GetVCO2insp() const { return capnography ? capnography->GetVCO2insp() : kNaN; }
