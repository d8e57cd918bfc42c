#pragma once
#include <memory>

#include "model/AnalysisInterfaces.h"

class CampbellAnalysis;
class CapnographyAnalysis;
class ProcessData;
class PtpAnalysis;
class StressIndexAnalysis;

// Per-breath analyses of their own, with the settings of the program's (compliance, scales,
// stress-index interval and tolerance, breath count, PaCO2), behind a ProcessData over the same
// study: a worker of the parameters export recomputes breaths with them while the program's stay as
// they are. They publish nothing for a window.
class ReanalysisEngines final : public IBreathReanalysis
{
public:
    // The program's analyses; any may be null, and is then left out here too.
    struct Like
    {
        const PtpAnalysis* ptp = nullptr;
        const CampbellAnalysis* campbell = nullptr;
        const StressIndexAnalysis* stressIndex = nullptr;
        const CapnographyAnalysis* capnography = nullptr;
    };

    ReanalysisEngines(const Like& like, const ProcessData& processing);
    ~ReanalysisEngines() override;
    ReanalysisEngines(const ReanalysisEngines&) = delete;
    ReanalysisEngines& operator=(const ReanalysisEngines&) = delete;

    ProcessData& Processing() override { return *processing; }
    const ICapnographyResults* CapnographyResults() const override;

private:
    std::unique_ptr<PtpAnalysis> ptp;
    std::unique_ptr<CampbellAnalysis> campbell;
    std::unique_ptr<StressIndexAnalysis> stressIndex;
    std::unique_ptr<CapnographyAnalysis> capnography;
    std::unique_ptr<ProcessData> processing;
};
