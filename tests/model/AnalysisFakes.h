/*
 * Recording fakes for the per-breath analyses let a test check which calls were made, in what
 * order and with which arguments. Every fake holds a reference to one CallLog and adds one name
 * per call. LoadBreath and CopyBreath append their arguments, while OnBreath and SetBreath keep
 * only the latest. Getters return fixed, distinct constants so a test can tell which result went
 * where. Analyses builds one of each around a single log.
 */
#pragma once
#include "model/AnalysisInterfaces.h"
#include "platform/AvxState.h"

#include <cstdint>
#include <string>
#include <vector>

// Recording stand-ins for the per-breath analyses: each call is logged by name, in order, into one
// shared log, and the arguments of the last hand-over are kept.
struct CallLog
{
    std::vector<std::string> calls;
    void Add(const std::string& call) { calls.push_back(call); }
    // Counts exact matches; each comparison adds 1 or 0, so a name never logged gives 0.
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }
};

struct FakePtp : IPtpAnalysis
{
    explicit FakePtp(CallLog& log_) : log(log_) {}
    void LoadBreath(uint32_t e_, uint32_t a_, uint32_t s_, TDataBuffer* flow_, TDataBuffer* pes_,
                    TDataBuffer* rawVolume_, TDataBuffer* paw_, double cl_, uint32_t n_) override
    {
        log.Add("Ptp.LoadBreath");
        // Every load is appended, so a test can read the arguments of any hand-over, not only the
        // last.
        loads.push_back({e_, a_, s_, n_, cl_, flow_, pes_, rawVolume_, paw_});
    }
    void Reset() override { log.Add("Ptp.Reset"); }
    // Each getter returns its own constant: 1 to 6 here, 11 to 16 for Campbell and 21 to 23 for
    // capnography. A copied result therefore shows which getter it came from.
    double GetPtpPeepi() const override { return 1; }
    double GetPtpNonPeepi() const override { return 2; }
    double GetPtpRes() const override { return 3; }
    double GetPtpSystem() const override { return 4; }
    double GetPtpPatient() const override { return 5; }
    double GetPtpVentilator() const override { return 6; }

    struct Load
    {
        uint32_t e, a, s, n;
        double cl;
        TDataBuffer *flow, *pes, *rawVolume, *paw;
    };
    CallLog& log;
    std::vector<Load> loads;
};

struct FakeCampbell : ICampbellAnalysis
{
    explicit FakeCampbell(CallLog& log_) : log(log_) {}
    void LoadBreath(uint32_t startBack_, uint32_t endBack_, uint32_t endInspBack_, TDataBuffer* pes_,
                    TDataBuffer* rawVolume_, double cldyn_, int peepi_) override
    {
        log.Add("Campbell.LoadBreath");
        loads.push_back({startBack_, endBack_, endInspBack_, pes_, rawVolume_, cldyn_, peepi_});
    }
    void Reset() override { log.Add("Campbell.Reset"); }
    double GetWobInsp() const override { return 11; }
    double GetWobEsp() const override { return 12; }
    double GetWobEspAct() const override { return 13; }
    double GetWobElast() const override { return 14; }
    double GetWobPeepi() const override { return 15; }
    double GetWobElastNeg() const override { return 16; }

    struct Load
    {
        uint32_t startBack, endBack, endInspBack;
        TDataBuffer *pes, *rawVolume;
        double cldyn;
        int peepi;
    };
    CallLog& log;
    std::vector<Load> loads;
};

struct FakeStressIndex : IStressIndexAnalysis
{
    explicit FakeStressIndex(CallLog& log_) : log(log_) {}
    void OnBreath(uint32_t a_, uint32_t s_, TDataBuffer*, TDataBuffer*, uint32_t n_, TDataBuffer*) override
    {
        log.Add("Stress.OnBreath");
        // Only the latest breath bounds are kept; the buffers passed are not recorded.
        a = a_, s = s_, n = n_;
    }
    void CopyBreath(uint32_t a_, uint32_t s_, TDataBuffer*, TDataBuffer*, TDataBuffer*) override
    {
        log.Add("Stress.CopyBreath");
        // Every copied breath is appended in call order.
        copied.push_back({a_, s_});
    }
    void Compute() override { log.Add("Stress.Compute"); }
    // The index is part of the logged name, so a test can check which index was passed.
    void ShowResults(int index) override { log.Add("Stress.ShowResults(" + std::to_string(index) + ")"); }
    void Restart(int index) override { log.Add("Stress.Restart(" + std::to_string(index) + ")"); }
    double TakeStressIndex() override { return 0.5; }
    double TakeStressIndexTransp() override { return 0.25; }
    double GetIntervalMinutes() const override { return minutes; }

    struct Copy
    {
        uint32_t a, s;
    };
    CallLog& log;
    uint32_t a = 0, s = 0, n = 0;
    std::vector<Copy> copied;
    // Three minutes unless a test sets another interval.
    double minutes = 3.0;
};

struct FakeCapnography : ICapnographyAnalysis
{
    explicit FakeCapnography(CallLog& log_) : log(log_) {}
    void SetSignalBuffers(TDataBuffer* co2_, TDataBuffer* volume_) override
    {
        log.Add("Capno.SetSignalBuffers");
        co2 = co2_, volume = volume_;
    }
    void SetBreath(TBreath* b, bool autoScale) override
    {
        log.Add(std::string("Capno.SetBreath(") + (autoScale ? "1" : "0") + ")");
        breath = b;
        // Records what AvxUpperStateInUse reports at the moment of SetBreath, so a test can check
        // that state at that call.
        avxUpperInUse = AvxUpperStateInUse();
    }
    void OnBreath(TBreath* b, bool autoScale) override
    {
        log.Add(std::string("Capno.OnBreath(") + (autoScale ? "1" : "0") + ")");
        // Unlike SetBreath, this does not update avxUpperInUse.
        breath = b;
    }
    double GetEtCO2() const override { return 21; }
    double GetVCO2() const override { return 22; }
    double GetVCO2insp() const override { return 23; }

    CallLog& log;
    TDataBuffer *co2 = nullptr, *volume = nullptr;
    TBreath* breath = nullptr;
    // At the last SetBreath.
    bool avxUpperInUse = false;
};

struct FakeOcclusionMonitor : IOcclusionMonitor
{
    explicit FakeOcclusionMonitor(CallLog& log_) : log(log_) {}
    bool IsAutoChecked() const override { return autoChecked; }
    void ShowOcclusion(TOcclusion* o) override
    {
        log.Add("Occlusion.Show");
        shown = o;
    }
    void UpdateArrowGlyphs() override { log.Add("Occlusion.UpdateArrowGlyphs"); }

    CallLog& log;
    // Reports auto checking as on unless a test turns it off.
    bool autoChecked = true;
    TOcclusion* shown = nullptr;
};

// One of each, wired to one log.
struct Analyses
{
    // The log is declared before the fakes. Members are built in declaration order, so each fake
    // binds to a log that is already constructed.
    CallLog log;
    FakePtp ptp{log};
    FakeCampbell campbell{log};
    FakeStressIndex stress{log};
    FakeCapnography capno{log};
    FakeOcclusionMonitor occlusion{log};
};
