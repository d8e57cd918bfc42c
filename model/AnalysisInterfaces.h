#pragma once
#include <cstdint>

class ProcessData;
class TBreath;
class TDataBuffer;
class TOcclusion;

// What the breath dispatch (ProcessData) hands to the per-breath analyses and reads back from them.
// Each analysis engine implements its interface; ProcessData never sees a window. All calls come
// on the thread that processes the samples. Pressures are in device counts unless said otherwise.

// Pressure-time products.
class IPtpAnalysis
{
public:
    virtual ~IPtpAnalysis() = default;
    // e = esophageal inspiratory onset, a = breath start, s = end of inspiration, n = newest sample;
    // all absolute sample indices, e <= a < s <= n. cl: dynamic lung compliance, ml/cmH2O (0: none).
    virtual void LoadBreath(uint32_t e, uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* pes,
                            TDataBuffer* rawVolume, TDataBuffer* paw, double cl, uint32_t n) = 0;
    // A rejected breath: results become not computed.
    virtual void Reset() = 0;
    virtual double GetPtpPeepi() const = 0;
    virtual double GetPtpNonPeepi() const = 0;
    virtual double GetPtpRes() const = 0;
    virtual double GetPtpSystem() const = 0;
    virtual double GetPtpPatient() const = 0;
    virtual double GetPtpVentilator() const = 0;
};

// Campbell diagram and work of breathing.
class ICampbellAnalysis
{
public:
    virtual ~ICampbellAnalysis() = default;
    // Positions as distances back from the newest sample: the breath's first sample, the next
    // breath's start and the end of inspiration. peepi: dynamic intrinsic PEEP in counts (>= 0).
    virtual void LoadBreath(uint32_t startBack, uint32_t endBack, uint32_t endInspBack, TDataBuffer* pes,
                            TDataBuffer* rawVolume, double cldyn, int peepi) = 0;
    virtual void Reset() = 0;
    virtual double GetWobInsp() const = 0;
    virtual double GetWobEsp() const = 0;
    virtual double GetWobEspAct() const = 0;
    virtual double GetWobElast() const = 0;
    virtual double GetWobPeepi() const = 0;
    virtual double GetWobElastNeg() const = 0;
};

// Stress index.
class IStressIndexAnalysis
{
public:
    virtual ~IStressIndexAnalysis() = default;
    // a = breath start, s = end of inspiration, n = newest sample; absolute sample indices.
    virtual void OnBreath(uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* paw, uint32_t n,
                          TDataBuffer* ptransp) = 0;
    virtual void CopyBreath(uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* paw, TDataBuffer* ptransp) = 0;
    virtual void Compute() = 0;
    virtual void ShowResults(int index) = 0;
    virtual void Restart(int index) = 0;
    // The last (transpulmonary) stress index once, then 0 until the next one is ready.
    virtual double TakeStressIndex() = 0;
    virtual double TakeStressIndexTransp() = 0;
    // Averaging interval, minutes.
    virtual double GetIntervalMinutes() const = 0;
};

// Volumetric capnography. autoScale is false only for the review program's parameters export.
class ICapnographyAnalysis
{
public:
    virtual ~ICapnographyAnalysis() = default;
    virtual void SetSignalBuffers(TDataBuffer* co2, TDataBuffer* volume) = 0;
    virtual void SetBreath(TBreath* breath, bool autoScale) = 0;
    virtual void OnBreath(TBreath* breath, bool autoScale) = 0;
    virtual double GetEtCO2() const = 0;
    virtual double GetVCO2() const = 0;
    virtual double GetVCO2insp() const = 0;
};

// The further volumetric-capnography results of the last average, read by the parameters export
// after each breath's recompute. CO2 values are in the CO2 display unit; not computed is NaN.
class ICapnographyResults
{
public:
    virtual ~ICapnographyResults() = default;
    virtual double GetVCO2Min() const = 0;
    virtual double GetVTeAvg() const = 0;
    virtual double GetPACO2() const = 0;
    virtual double GetPECO2() const = 0;
    virtual double GetPaCO2() const = 0;
    virtual double GetVdVtBohr() const = 0;
    virtual double GetVdVtBohrEnghoff() const = 0;
    virtual double GetVDphys() const = 0;
    virtual double GetVDaw() const = 0;
    virtual double GetVDalv() const = 0;
    virtual double GetVTalv() const = 0;
    virtual double GetVdalvVtalv() const = 0;
    virtual double GetVdawVt() const = 0;
    virtual double GetVdalvVt() const = 0;
    virtual double GetSIII() const = 0;
    // The breath count setting (0: the marked breaths).
    virtual int GetAverageCount() const = 0;
};

// Occlusion monitor: told about every occlusion the detector records.
class IOcclusionMonitor
{
public:
    virtual ~IOcclusionMonitor() = default;
    virtual bool IsAutoChecked() const = 0;
    virtual void ShowOcclusion(TOcclusion* occlusion) = 0;
    virtual void UpdateArrowGlyphs() = 0;
};

// A ProcessData with per-breath analyses of its own, set like the program's: a worker of the
// parameters export recomputes its breaths with one, apart from the analyses the windows show.
class IBreathReanalysis
{
public:
    virtual ~IBreathReanalysis() = default;
    virtual ProcessData& Processing() = 0;
    // Null when there is no volumetric capnography.
    virtual const ICapnographyResults* CapnographyResults() const = 0;
};
