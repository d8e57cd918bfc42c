#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/ChestWallCompliance.h"
#include "model/AnalysisInterfaces.h"
#include "model/TDataBuffer.h"

// Pressure-time products of one breath: the esophageal pressure is set against two chest-wall recoil
// lines and a lung elastic line, and the areas between them are integrated in cmH2O.s.
//
// LoadBreath and the Reset of a rejected breath run on the thread that processes the samples; the
// window reads on the GUI thread. Whatever both touch sits behind one mutex or is atomic. What the
// window shows is published as a frame (texts, markers and a copy of the window curves) whenever the
// display is not paused, so a paused window can redraw without showing breaths it has not shown.
class PtpAnalysis : public IPtpAnalysis
{
public:
    enum Curve
    {
        kFlowCurve,
        kPesCurve,
        kOnsetChestWallCurve,
        kStartChestWallCurve,
        kLungElasticCurve,
        kPesLessVentilatorCurve,
        kCurveCount
    };
    enum Result
    {
        kPeepi,
        kNonPeepi,
        kRes,
        kSystem,
        kPatient,
        kVentilator,
        kResultCount
    };
    static constexpr int kMarginSamples = 128;
    static constexpr int kSamplesPerSecond = 256;
    static constexpr int kInitialChestWallCompliance = ChestWallCompliance::kInitial;
    static constexpr int kInitialFlowScale = 2;
    static constexpr int kInitialPressureScale = 8;

    // What the window shows of the last published breath.
    struct Frame
    {
        // Oldest sample first; each holds windowCount values.
        std::array<std::vector<int>, kCurveCount> curves;
        uint32_t windowCount = 0;
        // Window positions counted back from the newest sample (0).
        uint32_t markerOnset = 0, markerStart = 0, markerEndInspiration = 0;
        int flowScale = kInitialFlowScale;
        int pressureScale = kInitialPressureScale;
        // Per-breath results behind the texts.
        std::array<double, kResultCount> results{};
        double perMinuteFactor = 1.0;
        std::array<std::string, kResultCount> valueTexts;
        // kSystem has no percentage and stays empty.
        std::array<std::string, kResultCount> percentTexts;
        std::string unitText;
    };

    // perMinuteFactor: the respiratory rate for the per-minute display, asked on the processing
    // thread at every breath and on the GUI thread by RRCheckClick; empty gives 1.0.
    // curveCapacity: samples each window curve holds (the programs keep the buffers' own).
    explicit PtpAnalysis(std::function<double()> perMinuteFactor = {},
                         uint32_t curveCapacity = TDataBuffer::kCapacity);
    PtpAnalysis(const PtpAnalysis&) = delete;
    PtpAnalysis& operator=(const PtpAnalysis&) = delete;

    void LoadBreath(uint32_t e, uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* pes,
                    TDataBuffer* rawVolume, TDataBuffer* paw, double cl, uint32_t n) override;
    void Reset() override;
    double GetPtpPeepi() const override { return Get(kPeepi); }
    double GetPtpNonPeepi() const override { return Get(kNonPeepi); }
    double GetPtpRes() const override { return Get(kRes); }
    double GetPtpSystem() const override { return Get(kSystem); }
    double GetPtpPatient() const override { return Get(kPatient); }
    double GetPtpVentilator() const override { return Get(kVentilator); }

    // Counts per l/min and per cmH2O, from the device announcement or a loaded study.
    void SetFlowScale(int scale) { flowScale.store(scale, std::memory_order_relaxed); }
    void SetPressureScale(int scale) { pressureScale.store(scale, std::memory_order_relaxed); }
    int GetFlowScale() const { return flowScale.load(std::memory_order_relaxed); }
    int GetPressureScale() const { return pressureScale.load(std::memory_order_relaxed); }

    // Chest-wall compliance, ml/cmH2O, and its controls; a change takes effect at the next breath.
    void SetChestWallCompliance(int16_t ccw) { chestWallCompliance.Set(ccw); }
    int GetChestWallCompliance() const { return chestWallCompliance.Get(); }
    ChestWallCompliance& Compliance() { return chestWallCompliance; }

    // Mirror of the main window's pause: breaths are still computed, nothing new is published.
    void SetPaused(bool paused_) { paused.store(paused_, std::memory_order_relaxed); }
    bool IsPaused() const { return paused.load(std::memory_order_relaxed); }

    // The "PTP Minute" box: asks the factor again and republishes the shown results per breath or
    // per minute, with up to 10 significant digits. The shown results, not the last computed: they
    // differ only while paused, and a paused window must not show a breath it has not drawn.
    void RRCheckClick(bool perMinute);

    // True once after each publication (and at the start).
    bool TakePending() { return pending.exchange(false, std::memory_order_acq_rel); }
    bool IsPending() const { return pending.load(std::memory_order_acquire); }
    Frame Shown() const;

private:
    using Results = std::array<double, kResultCount>;

    double Get(Result r) const;
    // Under the lock.
    void ClearLocked();
    void FormatLocked(int significantDigits);
    double PerMinuteFactor() const;

    const std::function<double()> perMinuteFactor;
    std::atomic<int> flowScale{kInitialFlowScale};
    std::atomic<int> pressureScale{kInitialPressureScale};
    ChestWallCompliance chestWallCompliance;
    std::atomic<bool> paused{false};
    std::atomic<bool> pending{true};

    mutable std::mutex lock;
    // The window curves: each breath's window is appended after the previous one.
    std::array<TDataBuffer, kCurveCount> curves;
    Results results;
    bool perMinute = false;
    Frame shown;
};
