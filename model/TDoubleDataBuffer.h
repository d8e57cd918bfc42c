#pragma once
#include <cstdint>

class TDataBuffer;

// A curve of up to kSize doubles: breaths are summed into it sample by sample, averaged and
// smoothed with a five-point running median. Owned and used by one thread.
//
// Accumulate, GetAt and DivideAll index forward from points[0]; GetLast, GetBack, SetBack and
// MedianFilter index backwards from points[count] round a ring over all kSize points.
class TDoubleDataBuffer
{
public:
    static constexpr int32_t kSize = 10000;

    TDoubleDataBuffer();

    void Clear();
    void ResetCount();
    void Accumulate(const TDataBuffer& source, uint32_t start, uint32_t end);
    double GetAt(uint32_t i) const;
    void DivideAll(double x);
    double GetLast() const;
    double GetBack(uint32_t n) const;
    void SetBack(uint32_t n, double v);
    void MedianFilter();
    static double Median5(const double (&values)[5]);

    int32_t GetCount() const { return count; }

private:
    int32_t count = 0;
    double window[5] = {};
    double median = 0.0;
    double current = 0.0;
    double points[kSize];
};
