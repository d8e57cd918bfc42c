#pragma once
#include <cstdint>

// Software model of the Vantrel monitor's parameter firmware and encoder of its serial stream.
// Fed one sample at a time, it detects the breath phases, computes the breath parameters in fixed
// point and queues one 13-byte device-type-4 frame per sample, each frame carrying one slot of the
// parameter table. The review program replays studies through it, so a replay runs the same
// per-frame path as a live monitor.
//
// Inside the model flows are in 1/16 l/min, pressures in 1/16 cmH2O, volume in ml and times in
// samples (256 per second).
// On cache lines of its own: the replay encodes on one thread beside the parser on another.
class alignas(64) TVantrel
{
public:
    static constexpr int kSlotCount = 27;
    static constexpr int kFrameSize = 13;

    TVantrel();

    void Reset();
    void ResetSlots();
    void ResetRings();
    void ResetDetector();

    // Physical units: cmH2O and l/min.
    void ProcessSample(float pes, float paw, float flow);
    // The next queued byte; 0 when the queue is empty.
    uint8_t ReadByte();
    // ProcessSample and the 13 bytes of its frame into buffer. The two trailing values are not used.
    void EncodeSample(uint8_t* buffer, float pes, float paw, float flow, float = 0, float = 0);

    int GetSampleCounter() const { return sampleCounter; }
    void SetSampleCounter(int counter) { sampleCounter = counter; }
    int GetSlotWord(int slot) const { return slot >= 0 && slot < kSlotCount ? slots[slot] : 0; }
    int GetInspirationStart() const { return inspirationStart; }
    int GetExpirationStart() const { return expirationStart; }
    bool GetOverflow() const { return overflow; }

private:
    // Half-rate history of one signal: 80 entries span 160 samples.
    struct HistoryRing
    {
        static constexpr int kSize = 80;
        int entries[kSize];
        int writeIndex;
        int lastStore;

        void Clear();
        void Store(int v, int counter);
        int Lookup(int sample) const;
    };

    void RunStages();
    void DetectPhase();
    void DetectNoFlow();
    void UpdateTiming();
    void UpdateBreathValues();
    void UpdateDerived();
    int FindOnset(bool inspiration) const;
    void AddToVolumeHistory(int v);
    // The sample's stages, without its frame.
    void TakeSample(float pes, float paw, float flow);
    // Steps the slot and makes the next frame into out.
    void NextFrame(uint8_t* out);
    void EncodeFrame();
    void PutByte(uint8_t b);

    int slots[kSlotCount];
    uint8_t slotIndex;
    bool snapshotRequest;
    bool snapshotTaken;
    int sampleCounter;

    uint8_t ring[256];
    uint8_t writeIndex;
    uint8_t readIndex;
    bool overflow;

    int flow;
    int paw;
    int pes;
    HistoryRing flowRing;
    HistoryRing pawRing;
    HistoryRing volumeRing;
    HistoryRing pesRing;
    double volume;
    int volumeInt;

    uint8_t phaseState;
    uint8_t phaseCounter;
    int inspirationStart;
    int expirationStart;
    int previousInspirationStart;
    int ttot;
    int ti;
    int phaseFlag;
    bool inspirationFound = false;
    // Set until a flow below the threshold: an inspiration under way at the first sample sets no phase.
    bool inspirationUnderWay = false;
    bool inspirationBegins;
    bool expirationBegins;

    uint8_t noFlowState;
    uint8_t noFlowCounter;
    int noFlowFlag;
    int noFlowDuration;

    // Per-phase trackers.
    int pefTrack;
    int pifTrack;
    int pipTrack;
    int flowAtPipTrack;
    int flowAtPip;
    int pepTrack;
    int nipTrack;
    int plateauReference;
    int plateauCounter;
    int plateauCandidate;
    bool plateauFound;
    int volumeTrackA;
    int volumeTrackB;
    int volumeHistory[10];
    int volumeHistoryCount;
    double mapSum;
    int mapCount;

    // The breath results computed from the timing, and those derived from the breath's values,
    // change only when what they come from changes: they are worked out again only then.
    bool timingChanged;
    bool breathValuesChanged;

    // Indexed by slot: entries 5..26 are the breath results.
    int results[kSlotCount];
    int snapshot[kSlotCount];
};

// Replay step of the review program: encodes one sample with the replay encoder and returns the
// number of bytes placed in buffer (13). Physical units; only flow, Paw and Pes are encoded.
int EncodeReplaySample(TVantrel& encoder, uint8_t* buffer, double co2, double pga, double pes, double paw,
                       double volume, double flow);
