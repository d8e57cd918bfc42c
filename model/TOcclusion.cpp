/*
 * Computes an occlusion's measures from the study's Paw and Pes buffers when it is constructed,
 * then hands the record to the study. LinkBehind numbers the record and chains it behind the last
 * one, and TimeText formats the peak sample as a clock time.
 */
#include "model/TOcclusion.h"

#include "model/LeastSquaresModels.h"
#include "model/StudyData.h"
#include "model/TDataBuffer.h"
#include "platform/lmfit.h"

#include <cstdio>
#include <limits>
#include <vector>

TOcclusion::TOcclusion(StudyData* study_, uint32_t start_, uint32_t peak_, uint32_t end_)
    : study(study_), start(start_), peak(peak_), end(end_), slope(std::numeric_limits<float>::quiet_NaN()),
      ratio(std::numeric_limits<float>::quiet_NaN())
{
    Compute();
    study->AppendOcclusion(this);
}

void TOcclusion::LinkBehind(TOcclusion* last)
{
    // The first record gets index 0, and each later one gets its predecessor's index plus one.
    index = last ? last->index + 1 : 0;
    previous.store(last, std::memory_order_relaxed);
}

void TOcclusion::Compute()
{
    const TDataBuffer* paw = study->GetPawBuffer();
    const TDataBuffer* pes = study->GetPesBuffer();
    // Both deltas are raw sample values, so the gain cancels in their ratio.
    const int deltaPaw = paw->GetAt(peak) - paw->GetAt(start);
    const int deltaPes = pes->GetAt(peak) - pes->GetAt(start);
    // A Paw that does not change leaves the ratio NaN instead of dividing by zero.
    ratio = deltaPaw == 0 ? std::numeric_limits<float>::quiet_NaN() : float(deltaPes) / float(deltaPaw);

    const double p = study->GetPressureGain();
    std::vector<double> t;
    std::vector<double> y;
    // Fit points stop at the occlusion's end or after kMaxFitPoints, whichever comes first.
    for (uint32_t i = 0; start + i < end && i < kMaxFitPoints; ++i) {
        t.push_back(paw->GetAt(start + i) / p);
        y.push_back(pes->GetAt(start + i) / p);
    }
    // Pes = slope * Paw + intercept; too few points leave the slope not computed.
    double par[2] = {0.9, 1.0};
    // The fit starts from slope 0.9 and intercept 1.0, and par[0] holds the fitted slope
    // afterwards.
    lm_data_type data{t.data(), y.data(), LineModel};
    lm_control_type control;
    lm_initialize_control(&control);
    lm_minimize(int(t.size()), 2, par, lm_evaluate_default, lm_print_default, &data, &control);
    slope = float(par[0]);
}

std::string TOcclusion::TimeText() const
{
    const uint32_t hours = peak / 921600;
    const uint32_t minutes = (peak % 921600) / 15360;
    // The seconds are what remains of the peak after the whole hours and minutes are taken off.
    const uint32_t seconds = (peak - hours * 921600 - minutes * 15360) / 256;
    char text[40];
    std::snprintf(text, sizeof text, "Time: %.2u:%.2u:%.2u", hours, minutes, seconds);
    return text;
}
