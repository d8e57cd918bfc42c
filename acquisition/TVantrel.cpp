/*
 * Turns pes, paw and flow samples into framed bytes and computes breath values on the way. Each
 * sample is scaled to sixteenths, stored in history rings and run through a phase detector and a
 * no-flow detector; timing, per-breath and derived values follow from their flags in that order.
 * Each frame carries one rotating slot word plus flow, volume, paw and pes, with a checksum. Once
 * per slot cycle the results are snapshotted, so the result slots of one cycle come from one
 * sample. Frames are either queued in a byte ring drained by ReadByte or written straight into a
 * caller's buffer by EncodeSample.
 */
#include "acquisition/TVantrel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kFlowThreshold = 80; // 5 l/min in 1/16 l/min
// Samples a flow must stay past the threshold before a phase or no-flow change is accepted; a
// sample back inside the threshold restarts the count.
constexpr int kDebounce = 16;
constexpr int kMaxTime = 30720;    // 120 s
// How far back, in samples, FindOnset looks for the zero crossing of flow.
constexpr int kOnsetSearch = 128;

// Positions of the words in slots, results and snapshot; a frame's slot byte is an index into this
// order.
enum Slot {
    kSync, kCVer, kSW, kSN, kCal, kRR, kRSBI, kPplat, kVT, kTi, kTe, kIE, kMV, kNIP, kPEEP, kPEF, kPIF,
    kPIP, kVTi, kVTe, kTiTt, kCdyn, kMAP, kRAW, kCstat, kPEP, kStatus
};

// Truncates toward zero; NaN and values beyond the int range saturate instead of being undefined.
int ToX16(float v)
{
    // Example: 2.53 becomes 40.48 and is truncated to 40.
    const double x = static_cast<double>(v) * 16.0;
    if (std::isnan(x))
        return 0;
    // Symmetric: the stages take absolute values, and the smallest int has none.
    return static_cast<int>(std::clamp(x, -2147483647.0, 2147483647.0));
}

// Clamps in 64 bits before narrowing, so products such as ti * 100 cannot overflow int.
int Limit(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

} // namespace

void TVantrel::HistoryRing::Clear()
{
    std::memset(entries, 0, sizeof entries);
    writeIndex = 0;
    lastStore = 0;
}

// Only odd counter values are kept, so each entry covers two samples and the ring spans 2 * kSize
// samples; lastStore moves on every call.
void TVantrel::HistoryRing::Store(int v, int counter)
{
    if (counter & 1) {
        entries[writeIndex] = v;
        writeIndex = (writeIndex + 1) % kSize;
    }
    lastStore = counter;
}

int TVantrel::HistoryRing::Lookup(int sample) const
{
    // A sample after the last store counts as too old, like one beyond the ring's span.
    const unsigned age = static_cast<unsigned>(lastStore) - static_cast<unsigned>(sample);
    if (age > 2 * kSize - 1)
        return entries[kSize - 1];
    // Ages 0 and 1 give the newest entry, ages 2 and 3 the one before it, and so on; an age past
    // the span returns the last array entry.
    return entries[(writeIndex + 2 * kSize - 1 - static_cast<int>(age / 2)) % kSize];
}

TVantrel::TVantrel() { Reset(); }

// Slots, rings and detector are cleared before the counter restarts at 0, so the next sample is
// counter 1 and is stored in the rings.
void TVantrel::Reset()
{
    ResetSlots();
    ResetRings();
    ResetDetector();
    sampleCounter = 0;
}

// Apart from the fixed identification words, every slot starts at 0; the byte queue, its overflow
// and all volume and pressure tracking are cleared as well.
void TVantrel::ResetSlots()
{
    std::memset(slots, 0, sizeof slots);
    slots[kSync] = static_cast<int16_t>(0xCCCC);
    slots[kCVer] = 4;
    slots[kSW] = 1234;
    slots[kSN] = 1234;
    slotIndex = 0;
    snapshotRequest = false;
    snapshotTaken = false;

    writeIndex = 0;
    readIndex = 0;
    overflow = false;

    flow = 0;
    paw = 0;
    pes = 0;
    volume = 0.0;
    volumeInt = 0;

    volumeTrackA = 0;
    volumeTrackB = 0;
    volumeHistoryCount = 0;
    mapSum = 0.0;
    mapCount = 0;
    flowAtPip = 0;
    std::memset(results, 0, sizeof results);
    std::memset(snapshot, 0, sizeof snapshot);
    // Marked changed so the first sample recomputes timing and the derived values.
    timingChanged = true;
    breathValuesChanged = true;
}

void TVantrel::ResetRings()
{
    flowRing.Clear();
    pawRing.Clear();
    volumeRing.Clear();
    pesRing.Clear();
}

void TVantrel::ResetDetector()
{
    phaseState = 0;
    phaseCounter = 0;
    inspirationStart = 0;
    expirationStart = 0;
    previousInspirationStart = 0;
    ttot = 0;
    ti = 0;
    timingChanged = true;
    // Expiration until the first inspiration is detected: the monitor reports no breath it has not
    // seen begin, so a replay's first breath starts at its own inspiration, not at sample 0.
    inspirationFound = false;
    // Nor one that was under way before the first sample: the recording's own first breath needed
    // an expiration reported before it, so this one was never a breath of the study.
    inspirationUnderWay = true;
    phaseFlag = 0;
    inspirationBegins = false;
    expirationBegins = false;

    noFlowState = 0;
    noFlowCounter = 0;
    noFlowFlag = 0;
    noFlowDuration = 0;

    pefTrack = 0;
    pifTrack = 0;
    // Peak trackers start at the lower clamp, so the first paw of a phase replaces them.
    pipTrack = -1200;
    flowAtPipTrack = 0;
    pepTrack = -1200;
    nipTrack = 0;
    plateauReference = 0;
    plateauCounter = 0;
    plateauCandidate = 0;
    plateauFound = false;
}

void TVantrel::TakeSample(float pesValue, float pawValue, float flowValue)
{
    ++sampleCounter;
    flow = ToX16(flowValue);
    paw = ToX16(pawValue);
    pes = ToX16(pesValue);
    RunStages();
}

void TVantrel::ProcessSample(float pesValue, float pawValue, float flowValue)
{
    TakeSample(pesValue, pawValue, flowValue);
    EncodeFrame();
}

// Returns 0 when the queue is empty; the 8-bit index wraps on its own.
uint8_t TVantrel::ReadByte()
{
    if (readIndex == writeIndex)
        return 0;
    return ring[readIndex++];
}

void TVantrel::EncodeSample(uint8_t* buffer, float pesValue, float pawValue, float flowValue, float, float)
{
    if (readIndex == writeIndex && !overflow) {
        // Nothing queued: the frame goes straight to the caller, as reading it from the queue at
        // once would give it, and the queue is left as that reading would leave it.
        TakeSample(pesValue, pawValue, flowValue);
        NextFrame(buffer);
        // Both indexes moved past the frame, so the queue is empty and in the same place as after
        // queueing the frame and reading it back.
        writeIndex = static_cast<uint8_t>(writeIndex + kFrameSize);
        readIndex = writeIndex;
        return;
    }
    // With bytes queued, or once overflow is set, the new frame goes behind them and the caller
    // gets the oldest bytes, zero-filled where fewer than a frame are queued.
    ProcessSample(pesValue, pawValue, flowValue);
    // ReadByte on local copies of the indexes: a byte written to buffer might alias them, which
    // would make every byte wait for the index stored before it.
    uint8_t r = readIndex;
    const uint8_t w = writeIndex;
    for (int i = 0; i < kFrameSize; ++i)
        buffer[i] = r == w ? 0 : ring[r++];
    readIndex = r;
}

// The stages run in this order because each one reads flags the previous ones set for the same
// sample.
void TVantrel::RunStages()
{
    flowRing.Store(flow, sampleCounter);
    pawRing.Store(paw, sampleCounter);
    pesRing.Store(pes, sampleCounter);
    // Only flow beyond the threshold is integrated. A flow in 1/16 l/min held for one 1/256 s
    // sample is flow / (16 * 60 * 256) litres, times 1000 for millilitres.
    if (std::abs(flow) > kFlowThreshold) {
        volume += flow / 245760.0 * 1000.0;
        // Through 64 bits the int value wraps like the device's counter instead of overflowing.
        volumeInt = static_cast<int>(static_cast<long long>(volume));
    }
    volumeRing.Store(volumeInt, sampleCounter);
    DetectPhase();
    DetectNoFlow();

    UpdateTiming();
    UpdateBreathValues();
    UpdateDerived();

    // Taken after every stage, so the snapshot holds this sample's results; the status slot
    // carries the phase flag.
    if (snapshotRequest) {
        std::memcpy(snapshot, results, sizeof snapshot);
        snapshot[kStatus] = phaseFlag;
        snapshotRequest = false;
        snapshotTaken = true;
    }
}

// States: 0 waits for inspiratory flow, 1 debounces it, 2 is inspiration, 3 debounces expiratory
// flow. A debounce that fails returns to its previous state with the counter cleared.
void TVantrel::DetectPhase()
{
    // Cleared by the first sample below the threshold, so an inspiration counts only if flow had
    // dropped before it.
    if (flow < kFlowThreshold)
        inspirationUnderWay = false;
    switch (phaseState) {
    case 0:
        if (flow >= kFlowThreshold) {
            phaseState = 1;
            phaseCounter = 0;
        }
        break;
    case 1:
        if (flow >= kFlowThreshold) {
            if (++phaseCounter > kDebounce) {
                phaseState = 2;
                inspirationStart = FindOnset(true);
                // Latches at the first confirmed inspiration that began after such a drop.
                inspirationFound = inspirationFound || !inspirationUnderWay;
            }
        } else {
            phaseState = 0;
            phaseCounter = 0;
        }
        break;
    case 2:
        if (flow <= -kFlowThreshold) {
            phaseState = 3;
            phaseCounter = 0;
        }
        break;
    default:
        if (flow <= -kFlowThreshold) {
            if (++phaseCounter > kDebounce) {
                phaseState = 0;
                phaseCounter = 0;
                expirationStart = FindOnset(false);
            }
        } else {
            phaseState = 2;
            phaseCounter = 0;
        }
        break;
    }
}

// The newest sample, up to 128 back, whose flow no longer points the way of the new phase.
int TVantrel::FindOnset(bool inspiration) const
{
    // When no crossing is found within the search, the sample 128 back is returned.
    int i = 0;
    for (; i < kOnsetSearch; ++i) {
        const int f = flowRing.Lookup(sampleCounter - i);
        if (inspiration ? f <= 0 : f >= 0)
            break;
    }
    return sampleCounter - i;
}

// States: 0 is no flow and counts its length, 1 debounces the return of flow, 2 is flow, 3
// debounces its end. The no-flow flag is set in 0 and kept through 1.
void TVantrel::DetectNoFlow()
{
    const int magnitude = std::abs(flow);
    switch (noFlowState) {
    case 0:
        noFlowFlag = 1;
        ++noFlowDuration;
        if (magnitude > kFlowThreshold) {
            noFlowState = 1;
            noFlowCounter = kDebounce;
        }
        break;
    case 1: {
        const int before = noFlowDuration++;
        if (magnitude > kFlowThreshold) {
            if (--noFlowCounter == 0) {
                noFlowState = 2;
                // Takes back the debounce samples: 10 quiet samples, one onset sample and 16 more
                // above the threshold leave a duration of 11.
                noFlowDuration = before - (kDebounce - 1);
            }
        } else {
            noFlowState = 0;
        }
        break;
    }
    case 2:
        noFlowFlag = 0;
        if (magnitude < kFlowThreshold) {
            noFlowState = 3;
            noFlowCounter = kDebounce;
        }
        break;
    default:
        if (magnitude < kFlowThreshold) {
            if (--noFlowCounter == 0) {
                noFlowState = 0;
                // The quiet debounce samples are not counted; the next stretch starts at 0.
                noFlowDuration = 0;
            }
        } else {
            noFlowState = 2;
        }
        break;
    }
}

void TVantrel::UpdateTiming()
{
    const int oldTtot = ttot, oldTi = ti;
    if (inspirationStart != previousInspirationStart) {
        // Unsigned, so an inspiration start earlier than the previous one gives a huge difference
        // and is capped at kMaxTime.
        const unsigned d = static_cast<unsigned>(inspirationStart) - static_cast<unsigned>(previousInspirationStart);
        ttot = d > kMaxTime - 1 ? kMaxTime : static_cast<int>(d);
        previousInspirationStart = inspirationStart;
    }
    // Ti changes only once the current breath's expiration start has been found after its
    // inspiration start.
    if (inspirationStart < expirationStart)
        ti = Limit(static_cast<long long>(expirationStart) - inspirationStart, 0, kMaxTime);
    timingChanged = timingChanged || ttot != oldTtot || ti != oldTi;
    const int previousPhase = phaseFlag;
    // Inspiration while its start is newer than the last expiration start; before the first
    // counted inspiration the phase is always expiration.
    phaseFlag = inspirationFound && static_cast<unsigned>(expirationStart) <= static_cast<unsigned>(inspirationStart) ? 1 : 0;
    inspirationBegins = phaseFlag == 1 && previousPhase == 0;
    expirationBegins = phaseFlag == 0 && previousPhase == 1;
}

// Keeps the 10 newest volumes, the newest at index 0; both VTi and VTe are added, so VT averages
// the last five breaths' in and out volumes.
void TVantrel::AddToVolumeHistory(int v)
{
    const int kept = std::min(volumeHistoryCount, 9);
    std::memmove(volumeHistory + 1, volumeHistory, kept * sizeof(int));
    volumeHistory[0] = v;
    volumeHistoryCount = kept + 1;
}

void TVantrel::UpdateBreathValues()
{
    if (timingChanged) {
        // 15360 is 60 s at 256 samples: starts 1024 samples apart give ttot 1024 and RR 15.
        results[kRR] = ttot == 0 ? 0 : Limit(15360 / ttot, 0, 200);
        results[kTi] = ti;
        results[kTe] = Limit(static_cast<long long>(ttot) - ti, 0, kMaxTime);
        // Ti as a percentage of the whole breath, 0 to 100.
        results[kTiTt] = ttot == 0 ? 0 : Limit(static_cast<long long>(ti) * 100 / ttot, 0, 100);
        timingChanged = false;
        breathValuesChanged = true;
    }
    // The values of a breath, the phase and the volume history change only where a phase begins.
    breathValuesChanged = breathValuesChanged || inspirationBegins || expirationBegins;

    if (inspirationBegins) {
        results[kPEF] = Limit(pefTrack, 0, 3200);
        results[kPEP] = Limit(pepTrack, -1200, 1200);
        volumeTrackB += volumeTrackA;
        // Algebraically this is minus the volumeTrackB held before the add, so the expiration's
        // tracked minimum becomes the expired volume, clamped to 0..5000.
        results[kVTe] = Limit(static_cast<long long>(volumeTrackA) - volumeTrackB, 0, 5000);
        AddToVolumeHistory(results[kVTe]);
        volumeTrackA = volumeInt - volumeTrackB;
        // PEEP is paw 50 samples before the inspiration's onset, read from the ring at its
        // two-sample resolution.
        results[kPEEP] = Limit(pawRing.Lookup(inspirationStart - 50), -1200, 1200);
        pifTrack = 0;
        pipTrack = -1200;
        flowAtPipTrack = 0;
        nipTrack = 0;
        plateauFound = false;
    }
    if (expirationBegins) {
        results[kPIF] = Limit(pifTrack, 0, 3200);
        results[kPIP] = Limit(pipTrack, -1200, 1200);
        flowAtPip = flowAtPipTrack;
        results[kNIP] = Limit(nipTrack, -1200, 1200);
        // A plateau counts only if one was found during the inspiration that has just ended.
        results[kPplat] = plateauFound ? Limit(plateauCandidate, 0, 1200) : 0;
        volumeTrackA += volumeTrackB;
        // Algebraically this equals volumeTrackA as tracked through the inspiration.
        results[kVTi] = Limit(static_cast<long long>(volumeTrackA) - volumeTrackB, 0, 5000);
        AddToVolumeHistory(results[kVTi]);
        volumeTrackB = volumeInt - volumeTrackA;
        pefTrack = 0;
        pepTrack = -1200;
    }

    // During inspiration peak flow, peak pressure with its flow, lowest pressure, volume and a
    // plateau are tracked; during expiration peak expiratory flow, pressure and the volume
    // minimum.
    if (phaseFlag == 1) {
        pifTrack = std::max(pifTrack, flow);
        if (paw > pipTrack) {
            pipTrack = paw;
            flowAtPipTrack = flow;
        }
        nipTrack = std::min(nipTrack, paw);
        volumeTrackA = std::max(volumeTrackA, volumeInt - volumeTrackB);
        if (noFlowFlag && noFlowDuration > 2 && std::abs(plateauReference - paw) < 64) {
            // From the third step on the pressure has held long enough to count as a plateau.
            if (++plateauCounter > 2) {
                plateauCandidate = paw;
                plateauFound = true;
            }
        } else {
            plateauReference = paw;
            plateauCounter = 0;
        }
    } else {
        pefTrack = std::max(pefTrack, -flow);
        pepTrack = std::max(pepTrack, paw);
        volumeTrackB = std::min(volumeTrackB, volumeInt - volumeTrackA);
    }

    // MAP is the mean paw of the breath just ended; the sample that begins the new breath is added
    // after the reset, so it belongs to the new sum.
    if (inspirationBegins && mapCount != 0) {
        results[kMAP] = static_cast<int>(mapSum / mapCount);
        mapSum = 0.0;
        mapCount = 0;
    }
    mapSum += paw;
    ++mapCount;
}

void TVantrel::UpdateDerived()
{
    // Runs only when timing changed or a phase began.
    if (!breathValuesChanged)
        return;
    breathValuesChanged = false;
    long long sum = 0;
    for (int i = 0; i < volumeHistoryCount; ++i)
        sum += volumeHistory[i];
    const int vt = volumeHistoryCount == 0 ? 0 : static_cast<int>(sum / volumeHistoryCount);
    results[kVT] = vt;

    const long long tiValue = results[kTi];
    const long long teValue = results[kTe];
    // I:E in tenths, signed: Ti 256 and Te 512 give -(5120 / 256) = -20; 10 when either time is 0.
    if (tiValue == 0 || teValue == 0)
        results[kIE] = 10;
    else if (tiValue > teValue)
        results[kIE] = Limit(tiValue * 10 / teValue, 10, 99);
    else
        results[kIE] = Limit(-(teValue * 10 / tiValue), -99, -10);

    // Compliance and resistance are recomputed only during expiration, from the inspiration just
    // ended. RAW keeps its last value when there is no plateau or no flow at PIP.
    if (phaseFlag == 0) {
        const long long vti = results[kVTi];
        const long long pip = results[kPIP];
        const long long peep = results[kPEEP];
        const long long pplat = results[kPplat];
        // Pressures are in sixteenths, hence the * 16: VTi 500, PIP 320 and PEEP 80 give 8000 /
        // 240 = 33.
        results[kCdyn] = pip == peep ? 0 : Limit(vti * 16 / (pip - peep), 0, 999);
        if (pplat != 0 && flowAtPip != 0)
            results[kRAW] = Limit((pip - pplat) * 96000 / (static_cast<long long>(flowAtPip) * 16), 0, 2147483647);
        results[kCstat] = pplat - peep <= 0 || pplat <= 0 ? 0 : Limit(vti * 16 / (pplat - peep), 0, 999);
    }

    const long long rr = results[kRR];
    // Example: VT 500 and RR 15 give RSBI 30 and MV 75.
    results[kRSBI] = rr == 0 || vt == 0 ? 0 : Limit(rr * 1000 / vt, 0, 999);
    results[kMV] = Limit(static_cast<long long>(vt) * rr / 100, 0, 1000);
}

void TVantrel::NextFrame(uint8_t* out)
{
    // The index moves before use. Index 0 asks for a snapshot, which the next sample's RunStages
    // takes; index 1 copies it into the result slots, so a whole cycle sends one moment's results.
    slotIndex = (slotIndex + 1) % kSlotCount;
    if (slotIndex == 0) {
        snapshotRequest = true;
    } else if (slotIndex == 1) {
        slots[kCal] = 0;
        if (snapshotTaken)
            std::memcpy(slots + kRR, snapshot + kRR, (kStatus - kRR + 1) * sizeof(int));
    }
    // Each byte is stored once and summed as it is made: reading stored bytes back would wait for
    // the stores.
    const int words[] = {slots[slotIndex], flow, volumeInt, paw, pes};
    // Frame: a 0x55 header, the slot index, five words low byte first, and as last byte the 8-bit
    // sum of all the bytes before it. Only the low 16 bits of each word are sent.
    uint8_t sum = 0x55 + slotIndex;
    out[0] = 0x55;
    out[1] = slotIndex;
    for (int i = 0; i < 5; ++i) {
        const uint8_t low = static_cast<uint8_t>(words[i] & 0xFF);
        const uint8_t high = static_cast<uint8_t>((words[i] >> 8) & 0xFF);
        out[2 + 2 * i] = low;
        out[3 + 2 * i] = high;
        sum = static_cast<uint8_t>(sum + low + high);
    }
    out[kFrameSize - 1] = sum;
}

void TVantrel::EncodeFrame()
{
    uint8_t frame[kFrameSize];
    NextFrame(frame);
    for (uint8_t b : frame)
        PutByte(b);
}

void TVantrel::PutByte(uint8_t b)
{
    // When the write catches up with the read, the oldest byte is dropped. From then on every
    // queued byte is a fixed filler until ResetSlots clears overflow.
    ring[writeIndex++] = overflow ? 0x61 : b;
    if (writeIndex == readIndex) {
        ++readIndex;
        overflow = true;
    }
}

// Only pes, paw and flow are used; the frame goes straight into buffer, and the frame size is
// always returned.
int EncodeReplaySample(TVantrel& encoder, uint8_t* buffer, double, double, double pes, double paw, double,
                       double flow)
{
    encoder.EncodeSample(buffer, static_cast<float>(pes), static_cast<float>(paw), static_cast<float>(flow));
    return TVantrel::kFrameSize;
}
