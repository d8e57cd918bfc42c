#include "model/TOcclusion.h"

#include "model/StudyData.h"
#include "model/TDataBuffer.h"

#include <cstdio>
#include <limits>

TOcclusion::TOcclusion(StudyData* study_, uint32_t start_, uint32_t peak_, uint32_t end_)
    : study(study_), start(start_), peak(peak_), end(end_), slope(std::numeric_limits<float>::quiet_NaN()),
      ratio(std::numeric_limits<float>::quiet_NaN())
{
    Compute();
    study->AppendOcclusion(this);
}

void TOcclusion::LinkBehind(TOcclusion* last)
{
    index = last ? last->index + 1 : 0;
    previous.store(last, std::memory_order_relaxed);
}

void TOcclusion::Compute()
{
    const TDataBuffer* paw = study->GetPawBuffer();
    const TDataBuffer* pes = study->GetPesBuffer();
    const int deltaPaw = paw->GetAt(peak) - paw->GetAt(start);
    const int deltaPes = pes->GetAt(peak) - pes->GetAt(start);
    ratio = deltaPaw == 0 ? std::numeric_limits<float>::quiet_NaN() : float(deltaPes) / float(deltaPaw);
}

std::string TOcclusion::TimeText() const
{
    const uint32_t hours = peak / 921600;
    const uint32_t minutes = (peak % 921600) / 15360;
    const uint32_t seconds = (peak - hours * 921600 - minutes * 15360) / 256;
    char text[40];
    std::snprintf(text, sizeof text, "Time: %.2u:%.2u:%.2u", hours, minutes, seconds);
    return text;
}
