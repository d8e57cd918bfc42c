#pragma once
#include <atomic>
#include <cstdint>
#include <string>

class StudyData;

// One airway-occlusion manoeuvre: where flow stopped, where Paw deviated most, where flow
// resumed; with the ratio dPes/dPaw between the first two and the slope of Pes against Paw over
// the whole occlusion.
//
// The record is computed before it joins the study's list (the study owns it from then on), so a
// reader that walks the list on another thread sees only complete records.
class TOcclusion
{
public:
    // Fit points taken at most from the start of the occlusion.
    static constexpr uint32_t kMaxFitPoints = 5120;

    TOcclusion(StudyData* study, uint32_t start, uint32_t peak, uint32_t end);
    TOcclusion(const TOcclusion&) = delete;
    TOcclusion& operator=(const TOcclusion&) = delete;

    float GetRatio() const { return ratio; }
    float GetSlope() const { return slope; }
    uint32_t GetStart() const { return start; }
    uint32_t GetPeak() const { return peak; }
    uint32_t GetEnd() const { return end; }
    int32_t GetIndex() const { return index; }
    StudyData* GetStudy() const { return study; }
    // "Time: hh:mm:ss" of the peak sample.
    std::string TimeText() const;

    TOcclusion* GetNext() const { return next.load(std::memory_order_acquire); }
    TOcclusion* GetPrevious() const { return previous.load(std::memory_order_acquire); }

private:
    friend class StudyData;
    void Compute();
    // Called by the study, under its occlusion lock, before the record is published.
    void LinkBehind(TOcclusion* last);
    void SetNext(TOcclusion* occlusion) { next.store(occlusion, std::memory_order_release); }

    StudyData* const study;
    int32_t index = 0;
    const uint32_t start;
    const uint32_t peak;
    const uint32_t end;
    float slope;
    float ratio;
    std::atomic<TOcclusion*> previous{nullptr};
    std::atomic<TOcclusion*> next{nullptr};
};
