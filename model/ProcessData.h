#pragma once
#include <atomic>
#include <cstdint>

class ICampbellAnalysis;
class ICapnographyAnalysis;
class IOcclusionMonitor;
class IPtpAnalysis;
class IStressIndexAnalysis;
class StudyData;
class StudySignals;
class TBreath;
class TDataBuffer;

// Between the per-frame pipeline and the analyses: appends every sample to the live signals, runs
// the no-flow, plateau and occlusion detectors on it, and at each breath start finds the inspiration
// onset and analyses the breath that has just ended.
//
// Everything runs on the thread that feeds the samples; the getters are also read by the GUI
// thread and the export, so the values they return are relaxed atomics. Any analysis pointer may be
// null: its hand-over is then left out.
class ProcessData
{
public:
    ProcessData(IPtpAnalysis* ptp, ICampbellAnalysis* campbell, IStressIndexAnalysis* stressIndex,
                ICapnographyAnalysis* capnography, IOcclusionMonitor* occlusions, StudySignals* liveSignals,
                bool reviewProgram = false);
    // For re-analysing the breaths of the study that `like` processes, with analyses of its own: it
    // reads like's signals with like's scales and sample count (one per worker of the parameters
    // export). The study is only read.
    ProcessData(IPtpAnalysis* ptp, ICampbellAnalysis* campbell, IStressIndexAnalysis* stressIndex,
                ICapnographyAnalysis* capnography, const ProcessData& like);
    ProcessData(const ProcessData&) = delete;
    ProcessData& operator=(const ProcessData&) = delete;

    void SetFlowScale(double scale);
    void SetPressureScale(double scale);
    // Set by the review loader while it loads a study: no per-breath pass at breath starts.
    void SetAnalysisSuspended(bool suspended) { analysisSuspended.store(suspended, std::memory_order_relaxed); }
    bool IsAnalysisSuspended() const { return analysisSuspended.load(std::memory_order_relaxed); }

    // The frame's message id and value come first and are not used here.
    void AddSample(int messageId, int messageValue, int flow, int volume, int rawVolume, int paw, int pes,
                   int ptransp, int pga, int pdi, int co2, bool breathAnalysis);
    void OnBreathStart();
    void OnExpirationStart() { phase = kExpiration; }
    uint32_t GetBreathStart() const { return breathStart.load(std::memory_order_relaxed); }
    uint32_t FindInspirationOnsetBack() const;
    // Re-runs the per-breath analysis of an existing breath. selecting: the review program's breath
    // selection (true) rather than its parameters export (false); the acquisition program passes true.
    void RecomputeBreath(TBreath* breath, bool selecting = true);
    // RecomputeBreath without the breath's own values (TBreath::Compute), which are computed already.
    void ReanalyseBreath(TBreath& breath, bool selecting);
    void Reset();

    uint32_t GetSampleCount() const { return sampleCount.load(std::memory_order_relaxed); }
    uint32_t GetEndOfInspiration() const { return endOfInspiration.load(std::memory_order_relaxed); }
    int GetPLei() const { return pLei.load(std::memory_order_relaxed); }
    int GetPLee() const { return pLee.load(std::memory_order_relaxed); }
    // Pes swing and PEEPi,dyn in counts, CLdyn in ml/cmH2O: NaN when the last per-breath pass was
    // skipped, so a rejected breath never shows the values of the one before.
    double GetPesSwing() const { return pesSwing.load(std::memory_order_relaxed); }
    double GetPEEPiDyn() const { return peepiDyn.load(std::memory_order_relaxed); }
    double GetCLdyn() const { return clDyn.load(std::memory_order_relaxed); }

    double GetPtpPeepi() const;
    double GetPtpNonPeepi() const;
    double GetPtpRes() const;
    double GetPtpSystem() const;
    double GetPtpPatient() const;
    double GetPtpVentilator() const;
    double GetWobInsp() const;
    double GetWobEsp() const;
    double GetWobEspAct() const;
    double GetWobElast() const;
    double GetWobPeepi() const;
    double GetWobElastNeg() const;
    double TakeStressIndex();
    double TakeStressIndexTransp();
    double GetEtCO2() const;
    double GetVCO2() const;
    double GetVCO2insp() const;

    // Detector states, for the tests.
    int GetNoFlowState() const { return noFlowState; }
    bool IsNoFlow() const { return noFlowFlag == 1; }
    int GetNoFlowCount() const { return noFlowCount; }
    int GetOcclusionState() const { return occlusionState; }

    // Building blocks of the breath start, public for the tests.
    void FindBreathStart();
    void FindPLee(uint32_t index);
    uint32_t FindPesKnee(uint32_t a) const;

private:
    static constexpr int kInspiration = 1;
    static constexpr int kExpiration = 2;

    enum class PlateauMark
    {
        Idle,      // no inspiration since PLei was last taken
        Searching, // in an inspiration, no plateau yet
        Found,
    };

    void DetectNoFlow();
    void DetectPlateau();
    void DetectOcclusion();
    void ResetDetectors();
    void ComputeBreath(uint32_t a, uint32_t end);
    void SkipBreath();
    uint32_t WalkToOnset() const;

    IPtpAnalysis* const ptp;
    ICampbellAnalysis* const campbell;
    IStressIndexAnalysis* const stressIndex;
    ICapnographyAnalysis* const capnography;
    IOcclusionMonitor* const occlusions;
    StudySignals* const signals;
    StudyData* const study;
    TDataBuffer& flow;
    TDataBuffer& rawVolume;
    TDataBuffer& paw;
    TDataBuffer& pes;
    TDataBuffer& ptransp;
    const bool review;

    std::atomic<double> flowScale{0.0};
    std::atomic<double> pressureScale{0.0};
    int phase = 0;
    std::atomic<bool> analysisSuspended{false};
    std::atomic<uint32_t> sampleCount{0};
    std::atomic<uint32_t> breathStart{0};
    uint32_t previousBreathStart = 0;
    std::atomic<uint32_t> endOfInspiration{0};
    std::atomic<int> pLee{0};
    std::atomic<int> pLei{0};
    std::atomic<double> pesSwing{0.0};
    std::atomic<double> peepiDyn{0.0};
    std::atomic<double> clDyn{0.0};

    // no-flow detector
    int noFlowState = 0;
    int noFlowFlag = 0;
    int noFlowCount = 0;
    int noFlowDebounce = 0;

    // plateau detector
    int plateauReference = 0;
    PlateauMark plateauMark = PlateauMark::Idle;
    int plateauValue = 0;
    int plateauRun = 0;

    // occlusion detector
    int occlusionState = 0;
    int occlusionCounter = 0;
    int referenceFlow = 0;
    int referencePaw = 0;
    uint32_t occlusionStart = 0;
    uint32_t occlusionPeak = 0;
    int lowestPaw = 10000;
    int highestPaw = -10000;
    int largestDeviation = 0;
};
