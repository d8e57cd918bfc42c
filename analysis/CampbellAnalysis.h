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

// Work of breathing of one breath from a Campbell diagram: the esophageal pressure against the lung
// volume, set between a chest-wall relaxation line and a dynamic lung-compliance line, with six work
// components integrated by the trapezoid rule in cmH2O.l.
//
// LoadBreath and the Reset of a rejected breath run on the thread that processes the samples; the
// window reads on the GUI thread. Whatever both touch sits behind one mutex or is atomic. What the
// window shows is published as a frame (texts and the placed breath) whenever the display is not
// paused, so a paused window can redraw without showing breaths it has not shown.
class CampbellAnalysis : public ICampbellAnalysis
{
public:
    enum Result
    {
        kInsp,
        kEsp,
        kEspAct,
        kElast,
        kPeepi,
        kElastNeg,
        kResultCount
    };
    using Results = std::array<double, kResultCount>;
    static constexpr int kInitialPressureScale = 8;
    // Volume counts per ml.
    static constexpr int kVolumeScale = 1;

    // One breath placed in the diagram. Samples s_0 .. s_(N-1) in time order; pressures and volumes
    // in counts relative to s_0.
    struct Breath
    {
        std::vector<int> pes, volume;
        int lastInspiratory = -1; // e: the sample just before the end of inspiration
        int peepi = 0;            // counts
        int peepiVolume = 0;      // Vp: volume above the relaxation volume at the start
        int pressureOffset = 0;   // puts the start on the lung line
        double lungElastance = 0, chestWallElastance = 0; // pressure counts per volume count
        int pressureScale = kInitialPressureScale;

        int Count() const { return int(pes.size()); }
        int InspiredVolume() const { return volume[lastInspiratory]; }
        // Diagram coordinates of sample j, counts: Pes, volume, lung line and chest-wall line.
        double P(int j) const { return double(pes[j]) + pressureOffset; }
        double V(int j) const { return double(volume[j]) + peepiVolume; }
        double Lung(int j) const { return -lungElastance * volume[j] + pressureOffset; }
        double ChestWall(int j) const { return chestWallElastance * (double(volume[j]) + peepiVolume) + pes[0]; }
        // Whether expiratory sample j lies right of the chest-wall line (the active part of expiration).
        bool Active(int j) const { return P(j) > ChestWall(j); }
    };

    // What the window shows of the last published breath.
    struct Frame
    {
        Breath breath; // empty: nothing to draw but the axes
        Results results{};
        double perMinuteFactor = 1.0;
        std::array<std::string, kResultCount> valueTexts;
        std::string unitText;
    };

    // perMinuteFactor: the respiratory rate for the "WOB Minute" display, asked on the processing
    // thread at every shown breath and on the GUI thread by RRCheckClick; empty gives 1.0.
    explicit CampbellAnalysis(std::function<double()> perMinuteFactor = {});
    CampbellAnalysis(const CampbellAnalysis&) = delete;
    CampbellAnalysis& operator=(const CampbellAnalysis&) = delete;

    void LoadBreath(uint32_t startBack, uint32_t endBack, uint32_t endInspBack, TDataBuffer* pes,
                    TDataBuffer* rawVolume, double cldyn, int peepi) override;
    void Reset() override;
    double GetWobInsp() const override { return Get(kInsp); }
    double GetWobEsp() const override { return Get(kEsp); }
    double GetWobEspAct() const override { return Get(kEspAct); }
    double GetWobElast() const override { return Get(kElast); }
    double GetWobPeepi() const override { return Get(kPeepi); }
    double GetWobElastNeg() const override { return Get(kElastNeg); }

    // The six components of a placed breath.
    static Results ComputeWork(const Breath& b);

    // Counts per cmH2O, from the device announcement or a loaded study; read at the next breath.
    void SetPressureScale(int scale) { pressureScale.store(scale, std::memory_order_relaxed); }
    int GetPressureScale() const { return pressureScale.load(std::memory_order_relaxed); }

    // Chest-wall compliance and its controls; a change takes effect at the next breath.
    ChestWallCompliance& Compliance() { return chestWallCompliance; }
    int GetChestWallCompliance() const { return chestWallCompliance.Get(); }

    // Mirror of the main window's pause: breaths are still computed, nothing new is published.
    void SetPaused(bool paused_) { paused.store(paused_, std::memory_order_relaxed); }
    bool IsPaused() const { return paused.load(std::memory_order_relaxed); }

    // The "WOB Minute" box: asks the factor again and republishes the shown results per breath or
    // per minute. The shown results, not the last computed: they differ only while paused, and a
    // paused window must not show a breath it has not drawn.
    void RRCheckClick(bool perMinute);

    // True once after each publication (and at the start).
    bool TakePending() { return pending.exchange(false, std::memory_order_acq_rel); }
    Frame Shown() const;

private:
    double Get(Result r) const;
    double PerMinuteFactor() const;
    // Under the lock.
    void FormatLocked();

    const std::function<double()> perMinuteFactor;
    std::atomic<int> pressureScale{kInitialPressureScale};
    ChestWallCompliance chestWallCompliance;
    std::atomic<bool> paused{false};
    std::atomic<bool> pending{true};

    mutable std::mutex lock;
    Results results;
    bool perMinute = false;
    Frame shown;
};
