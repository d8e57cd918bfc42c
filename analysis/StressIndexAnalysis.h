#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/AnalysisInterfaces.h"

class TDoubleDataBuffer;

// Stress index: the inspirations of the accepted breaths are summed, aligned at the breath start, and
// at a fixed interval averaged; over the longest constant-flow stretch of the averaged flow
// Paw(t) = a * t^b + c is fitted, and b is the stress index (optionally also for Ptransp).
//
// The breath calls run on the thread that processes the samples; the controls, Reset and the
// display read run on the GUI thread. The computation state sits behind one mutex, what the window
// shows behind another, so the GUI never waits for a fit. The display frame is published whenever
// the display is not paused, so a paused window redraws without showing what it has not shown.
class StressIndexAnalysis : public IStressIndexAnalysis
{
public:
    static constexpr int kMarginSamples = 128;
    static constexpr int kSamplesPerSecond = 256;
    static constexpr int kSamplesPerMinute = 60 * kSamplesPerSecond;
    // Inspirations longer than this (5 s) are left out of the average.
    static constexpr int kLongestInspiration = 1280;
    static constexpr int kInitialFlowScale = 2;
    static constexpr int kInitialPressureScale = 8;
    static constexpr int kInitialIntervalCounter = 300; // hundredths of a minute
    static constexpr int kInitialTolerancePercent = 3;

    struct PowerLawFit
    {
        double a, b, c, r2;
    };
    static PowerLawFit NotComputed();

    // What the window shows of the last published computation.
    struct Frame
    {
        // Averaged curves, windowLength points each (ptransp empty unless its fit is enabled).
        std::vector<double> flow, paw, ptransp;
        int windowLength = 0; // 0: nothing to draw but the axes
        int inspirationStart = 0, inspirationEnd = 0, plateauStart = 0, plateauEnd = 0;
        int flowScale = kInitialFlowScale;
        int pressureScale = kInitialPressureScale;
        std::string stressIndexText, stressIndexTranspText, statusText;
        std::string countdownText = "Next: 000s";
    };

    explicit StressIndexAnalysis(bool transpulmonaryFit);
    ~StressIndexAnalysis() override;
    StressIndexAnalysis(const StressIndexAnalysis&) = delete;
    StressIndexAnalysis& operator=(const StressIndexAnalysis&) = delete;

    void OnBreath(uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* paw, uint32_t n,
                  TDataBuffer* ptransp) override;
    void CopyBreath(uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* paw, TDataBuffer* ptransp) override;
    void Compute() override;
    void ShowResults(int index) override;
    void Restart(int index) override;
    double TakeStressIndex() override;
    double TakeStressIndexTransp() override;
    double GetIntervalMinutes() const override;

    // The scales, interval and tolerance of other: a second engine that computes as other does.
    void TakeSettingsOf(const StressIndexAnalysis& other);

    // A study starts or is loaded: the collection starts again from sample 0, results become not
    // computed and nothing waits to be taken; a paused display keeps what it shows.
    void Reset();

    // Fits a * t^b + c to the points plateauStart .. plateauEnd - 1 (at most 512) of y, pressures
    // divided by the pressure scale, t = (j + 1) / 256 s. Fewer points than parameters: not computed.
    static PowerLawFit FitPowerLaw(const TDoubleDataBuffer& y, int plateauStart, int plateauEnd, int pressureScale);

    bool TranspulmonaryFit() const { return transpulmonaryFit; }
    PowerLawFit PawFit() const;
    PowerLawFit PtranspFit() const;

    // Counts per l/min and per cmH2O, from the device announcement or a loaded study.
    void SetFlowScale(int scale) { flowScale.store(scale, std::memory_order_relaxed); }
    void SetPressureScale(int scale) { pressureScale.store(scale, std::memory_order_relaxed); }
    int GetFlowScale() const { return flowScale.load(std::memory_order_relaxed); }
    int GetPressureScale() const { return pressureScale.load(std::memory_order_relaxed); }

    // Mirror of the main window's pause: breaths are still collected and computed, nothing new is
    // published.
    void SetPaused(bool paused_) { paused.store(paused_, std::memory_order_relaxed); }
    bool IsPaused() const { return paused.load(std::memory_order_relaxed); }

    // The interval and tolerance controls; they apply from the next breath.
    void UpTime();
    void DownTime();
    void UpTolerance();
    void DownTolerance();
    std::string IntervalText() const;  // "3:00"
    std::string ToleranceText() const; // "3%"

    // True once after each publication (and at the start).
    bool TakePending() { return pending.exchange(false, std::memory_order_acq_rel); }
    bool IsPending() const { return pending.load(std::memory_order_acquire); }
    Frame Shown() const;

private:
    // Under the work lock.
    void CopyBreathLocked(uint32_t a, uint32_t s, TDataBuffer* flow, TDataBuffer* paw, TDataBuffer* ptransp);
    void ComputeLocked();
    void ShowResultsLocked(uint32_t index);
    void RestartLocked(uint32_t index);
    void FindPlateauLocked();
    uint32_t IntervalSamplesLocked() const;
    std::string CountdownLocked(int64_t remaining) const;

    const bool transpulmonaryFit;
    std::atomic<int> flowScale{kInitialFlowScale};
    std::atomic<int> pressureScale{kInitialPressureScale};
    std::atomic<bool> paused{false};
    std::atomic<bool> pending{true};

    mutable std::mutex work;
    enum
    {
        kFlow,
        kPaw,
        kPtransp,
        kChannels
    };
    std::unique_ptr<TDoubleDataBuffer> sums[kChannels];
    std::unique_ptr<TDoubleDataBuffer> averages[kChannels];
    int breathCount = 0;
    int inspirationEnd = kMarginSamples;
    int windowLength = 0;
    int plateauStart = 0, plateauEnd = 0;
    PowerLawFit pawFit, ptranspFit;
    std::string statusText;
    uint32_t restartIndex = 0;
    bool restartFlag = true;
    int intervalCounter = kInitialIntervalCounter;
    int tolerancePercent = kInitialTolerancePercent;
    // The snapshot taken by the last computation.
    int snapshotInspirationEnd = 0, snapshotPlateauStart = 0, snapshotPlateauEnd = 0, snapshotWindowLength = 0;

    mutable std::mutex published;
    Frame shown;
    double lastStressIndex, lastStressIndexTransp;
    bool ready = false, readyTransp = false;
};
