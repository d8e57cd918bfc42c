#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/Capnogram.h"
#include "model/AnalysisInterfaces.h"

class StudyData;
class TBreath;
class TDataBuffer;

// Volumetric capnography: the CO2 of the last N breaths (or of the marked breaths) against the
// volume expired, averaged on a grid of one point per ml, with the inspired CO2 against the volume
// of the following inspiration. A double sigmoid fitted to the averaged expiration gives the
// alveolar CO2 at the middle of phase III; the steepest rise gives the airway dead space; from
// these come the Bohr and Bohr-Enghoff fractions, the dead spaces and the phase-III slope.
//
// The breath calls run on the thread that processes the samples (in the review program on the GUI
// or export thread); the controls and the display read run on the GUI thread. The computation
// sits behind one mutex, what the window shows behind another. An average is valid only when at
// least one breath went into it, it stayed on the grid and it holds CO2; otherwise every value is
// not computed (NaN), never 0 or the previous breath's. A fit that does not follow the averaged
// curve leaves only what comes from the fitted model not computed (PACO2, the Bohr fraction and
// the dead spaces from it, SIII); the values of the grid itself stay, and the message says why.
class CapnographyAnalysis : public ICapnographyAnalysis, public ICapnographyResults
{
public:
    static constexpr int kGridSize = 30000;
    static constexpr int kInitialBreathCount = 4;
    static constexpr int kInitialScale = 50;
    static constexpr int kScaleStep = 5;
    // ml of CO2 per ml of gas and mmHg: BTPS partial pressure of dry gas, 760 - 47 mmHg.
    static constexpr double kCo2PressurePerMl = 713.0;
    // An expiration up to this many samples long is shown with the axes only.
    static constexpr int kShortestExpiration = 64;
    static constexpr double kPaCO2mmHg = 40.0;
    static constexpr double kPaCO2OtherUnits = 37.5234; // 5.00 kPa

    static constexpr const char* kNotEnoughMarkedMessage = "Select a marked breath with enough breaths to average";
    static constexpr const char* kNotEnoughBreathsMessage = "Select enough breaths to average";
    static constexpr const char* kNoCo2Message = "No CO2 in the breaths averaged";
    static constexpr const char* kOffGridMessage = "Expired volume out of range";
    static constexpr const char* kTooFewPointsMessage = "Expired volume too small to fit";
    static constexpr const char* kNoFitMessage = "The capnogram could not be fitted";

    // The value texts the window shows, in this order.
    enum Text
    {
        kVdVtBohrText,
        kBohrEnghoffText,
        kEtCO2Text,
        kSIIIText,
        kPACO2Text,
        kVCO2Text,
        kVCO2inspText,
        kPECO2Text,
        kVTalvText,
        kVDphysText,
        kVDawText,
        kVDalvText,
        kVdawVtText,
        kVdalvVtText,
        kVdalvVtalvText,
        kTextCount
    };

    // The last average, CO2 in mmHg. NaN where a value could not be computed.
    struct Results
    {
        int vteAvg = 0;
        double vco2exp, vco2insp, vco2, peco2, etco2;
        double vdaw, vtalv, x3, paco2;
        double vdvtBohr, vdphys, vdalv, vdawVt, vdalvVt, vdalvVtalv, siii;
        std::array<double, kCapnogramParameters> parameters;
        int phase3First = 0, phase3Last = 0;
        Results();
    };

    // What the window shows of the last published average.
    struct Frame
    {
        bool valid = false;
        std::string message;
        bool hasBreath = false;
        // The current breath's expiration is longer than kShortestExpiration samples.
        bool longExpiration = false;
        // The current breath's expiration, one point per sample: volume expired (ml), CO2 (mmHg).
        std::vector<double> breathVolume, breathCo2;
        // The averaged expiration from 0 ml, mmHg; the points beyond are 0.
        std::vector<float> averaged;
        int breathCount = 0;
        Results results;
        std::array<std::string, kTextCount> texts;
    };

    enum class Answer
    {
        Accepted,
        NotANumber,
        Negative,
    };

    // co2StripScale: CO2 counts per display unit of the CO2 strip (100 for mmHg, 750.061561303
    // for kPa, 71300 for %); CO2 values in the display unit are mmHg divided by a hundredth of it.
    CapnographyAnalysis(StudyData* study, double co2StripScale);
    ~CapnographyAnalysis() override;
    CapnographyAnalysis(const CapnographyAnalysis&) = delete;
    CapnographyAnalysis& operator=(const CapnographyAnalysis&) = delete;

    // The breath count and PaCO2 of other, which has the same study and CO2 unit: a second engine
    // that averages as other does.
    void TakeSettingsOf(const CapnographyAnalysis& other);

    // ICapnographyAnalysis. autoScale is false only for the review program's parameters export.
    void SetSignalBuffers(TDataBuffer* co2, TDataBuffer* volume) override;
    void SetBreath(TBreath* breath, bool autoScale = true) override;
    void OnBreath(TBreath* breath, bool autoScale = true) override;
    // Publishes the last average for the window, unless paused.
    void refreshParameters();
    // A study starts or is loaded: no breath, nothing averaged; published unless paused.
    void Reset();

    // ICapnographyResults and the totals ProcessData forwards.
    double GetEtCO2() const override { return Get(&Values::etco2); }
    double GetVCO2() const override { return Get(&Values::vco2); }
    double GetVCO2insp() const override { return Get(&Values::vco2insp); }
    // VCO2 times the current breath's rate.
    double GetVCO2Min() const override { return Get(&Values::vco2min); }
    // Only while the average holds N breaths (any number for "Marked").
    double GetVTeAvg() const override { return Get(&Values::vteAvg); }
    double GetPACO2() const override { return Get(&Values::paco2Model); }
    double GetPECO2() const override { return Get(&Values::peco2); }
    double GetPaCO2() const override { return Get(&Values::paco2); }
    double GetVdVtBohr() const override { return Get(&Values::vdvtBohr); }
    // From the whole mmHg of PaCO2; not computed while that is 0.
    double GetVdVtBohrEnghoff() const override { return Get(&Values::vdvtBohrEnghoff); }
    double GetVDphys() const override { return Get(&Values::vdphys); }
    double GetVDaw() const override { return Get(&Values::vdaw); }
    // A negative alveolar dead space or volume is taken as 0.
    double GetVDalv() const override { return Get(&Values::vdalv); }
    double GetVTalv() const override { return Get(&Values::vtalv); }
    double GetVdalvVtalv() const override { return Get(&Values::vdalvVtalv); }
    double GetVdawVt() const override { return Get(&Values::vdawVt); }
    double GetVdalvVt() const override { return Get(&Values::vdalvVt); }
    // Display unit per ml.
    double GetSIII() const override { return Get(&Values::siii); }
    int GetAverageCount() const override { return breathCountSetting.load(std::memory_order_relaxed); }

    bool IsValid() const;
    std::string Message() const;
    Results GetResults() const;

    double Co2DisplayFactor() const { return displayFactor; }
    double Co2StripScale() const { return stripScale; }
    StudyData* Study() const { return study; }

    // The breath count control; it applies from the next average. 0 is "Marked".
    int UpBreath();
    int DownBreath();

    // PaCO2, held in mmHg, changed in whole display units; it enters no average.
    double GetPaCO2mmHg() const { return paco2.load(std::memory_order_relaxed); }
    void UpPaCO2();
    void DownPaCO2();
    // A typed value in the display unit, regional decimal separator: shown as typed with 2
    // decimals (into *shown), PaCO2 takes the whole part of what is shown.
    Answer AcceptPaCO2Text(std::string_view text, std::string* shown);
    std::string PaCO2Text() const;

    // The picture's zoom: 0 .. 10 x scale ml, 0 .. scale mmHg.
    int GetScale() const { return scale.load(std::memory_order_relaxed); }
    void UpScale();
    void DownScale();
    // "Auto scale": after each average the smallest scale that shows VTeAvg + 10 ml, for the
    // picture width the GUI last drew (skipped while it is below 50 pixels).
    void SetAutoScale(bool on) { autoScale.store(on, std::memory_order_relaxed); }
    bool IsAutoScale() const { return autoScale.load(std::memory_order_relaxed); }
    void SetPictureWidth(int width) { pictureWidth.store(width, std::memory_order_relaxed); }
    // The scale that auto scaling makes of scale for VTeAvg on a picture width pixels wide.
    static int AutoScale(int vteAvg, int width, int scale);

    // Mirror of the main window's pause: breaths are still averaged, nothing new is published.
    void SetPaused(bool paused_) { paused.store(paused_, std::memory_order_relaxed); }
    bool IsPaused() const { return paused.load(std::memory_order_relaxed); }

    // True once after each publication (and at the start).
    bool TakePending() { return pending.exchange(false, std::memory_order_acq_rel); }
    bool IsPending() const { return pending.load(std::memory_order_acquire); }
    Frame Shown() const;

private:
    struct Grid;

    // What the getters return, CO2 in the display unit.
    struct Values
    {
        double etco2, vco2, vco2insp, vco2min, vteAvg, paco2Model, peco2, paco2;
        double vdvtBohr, vdvtBohrEnghoff, vdphys, vdaw, vdalv, vtalv, vdalvVtalv, vdawVt, vdalvVt, siii;
    };
    double Get(double Values::*value) const;

    // Under the work lock.
    void OnBreathLocked(TBreath* breath, bool autoScaleStep);
    void AddBreathLocked(const TBreath& breath);
    void ComputeAverageLocked();
    Values ValuesLocked() const;
    Frame FrameLocked() const;

    static constexpr double kNotComputed = std::numeric_limits<double>::quiet_NaN();

    StudyData* const study;
    const double stripScale;
    const double displayFactor;
    std::atomic<int> breathCountSetting{kInitialBreathCount};
    std::atomic<double> paco2;
    std::atomic<int> scale{kInitialScale};
    std::atomic<bool> autoScale{true};
    std::atomic<int> pictureWidth{0};
    std::atomic<bool> paused{false};
    std::atomic<bool> pending{true};

    mutable std::mutex work;
    TDataBuffer* co2 = nullptr;
    TDataBuffer* volume = nullptr;
    TBreath* current = nullptr;
    std::unique_ptr<Grid> grid;
    Results results;
    bool valid = false;
    std::string message;

    mutable std::mutex published;
    Frame shown;
};
