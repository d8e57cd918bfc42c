/*
 * Builds a copy of each analysis the program has, copies its settings and pauses it so it prepares
 * nothing to draw, then puts a ProcessData over the copies. ProcessData receives raw pointers to
 * them; it is declared last, so it is destroyed before the analyses it points at.
 */
#include "analysis/ReanalysisEngines.h"

#include "analysis/CampbellAnalysis.h"
#include "analysis/CapnographyAnalysis.h"
#include "analysis/PtpAnalysis.h"
#include "analysis/StressIndexAnalysis.h"
#include "model/ProcessData.h"

ReanalysisEngines::ReanalysisEngines(const Like& like, const ProcessData& processingLike)
{
    // Paused: the results are computed as ever, no picture or label text is prepared for them.
    if (like.ptp) {
        // Default construction gives no per-minute factor, hence 1.0, and the buffers' own curve
        // capacity.
        ptp = std::make_unique<PtpAnalysis>();
        ptp->SetFlowScale(like.ptp->GetFlowScale());
        ptp->SetPressureScale(like.ptp->GetPressureScale());
        ptp->SetChestWallCompliance(static_cast<int16_t>(like.ptp->GetChestWallCompliance()));
        ptp->SetPaused(true);
    }
    if (like.campbell) {
        campbell = std::make_unique<CampbellAnalysis>();
        campbell->SetPressureScale(like.campbell->GetPressureScale());
        campbell->Compliance().Set(static_cast<int16_t>(like.campbell->GetChestWallCompliance()));
        campbell->SetPaused(true);
    }
    if (like.stressIndex) {
        stressIndex = std::make_unique<StressIndexAnalysis>(like.stressIndex->TranspulmonaryFit());
        stressIndex->TakeSettingsOf(*like.stressIndex);
        stressIndex->SetPaused(true);
    }
    if (like.capnography) {
        capnography = std::make_unique<CapnographyAnalysis>(like.capnography->Study(), like.capnography->Co2StripScale());
        capnography->TakeSettingsOf(*like.capnography);
        capnography->SetPaused(true);
    }
    processing = std::make_unique<ProcessData>(ptp.get(), campbell.get(), stressIndex.get(), capnography.get(),
                                               processingLike);
}

// Defined here, where the forward-declared analysis types are complete, as the unique_ptr members
// need for deletion.
ReanalysisEngines::~ReanalysisEngines() = default;

const ICapnographyResults* ReanalysisEngines::CapnographyResults() const { return capnography.get(); }
