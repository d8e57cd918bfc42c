#include "model/TDoubleDataBuffer.h"

#include "model/TDataBuffer.h"

TDoubleDataBuffer::TDoubleDataBuffer() { Clear(); }

void TDoubleDataBuffer::Clear()
{
    for (double& p : points)
        p = 0.0;
    count = 0;
}

void TDoubleDataBuffer::ResetCount() { count = 0; }

void TDoubleDataBuffer::Accumulate(const TDataBuffer& source, uint32_t start, uint32_t end)
{
    if (end <= start)
        return;
    // points[count] must stay inside the array, so a stretch is cut to kSize - 1 points.
    uint32_t n = end - start;
    if (n > uint32_t(kSize - 1))
        n = kSize - 1;
    for (uint32_t i = 0; i < n; ++i)
        points[i] += source.GetAt(start + i);
    if (int32_t(n) > count)
        count = int32_t(n);
}

double TDoubleDataBuffer::GetAt(uint32_t i) const
{
    return i < uint32_t(count) ? points[i] : 0.0;
}

void TDoubleDataBuffer::DivideAll(double x)
{
    if (x == 0.0)
        return;
    for (int32_t i = 0; i < count; ++i)
        points[i] /= x;
}

double TDoubleDataBuffer::GetLast() const { return points[count]; }

double TDoubleDataBuffer::GetBack(uint32_t n) const
{
    if (n > uint32_t(kSize - 1))
        return 20.0;
    return points[(count - int32_t(n) + kSize) % kSize];
}

void TDoubleDataBuffer::SetBack(uint32_t n, double v)
{
    if (n >= uint32_t(kSize))
        return;
    points[(count - int32_t(n) + kSize) % kSize] = v;
}

void TDoubleDataBuffer::MedianFilter()
{
    // Each position is read before it is overwritten, so the window always holds unfiltered values.
    window[0] = window[1] = window[2] = GetLast();
    window[3] = GetBack(1);
    window[4] = GetBack(2);
    for (uint32_t j = 0; j < uint32_t(kSize); ++j) {
        current = GetBack(j);
        window[j % 5] = current;
        median = Median5(window);
        SetBack(j, median);
    }
}

double TDoubleDataBuffer::Median5(const double (&values)[5])
{
    for (int i = 0; i < 5; ++i) {
        int greater = 0;
        int smaller = 0;
        int equal = 0;
        for (int k = 0; k < 5; ++k) {
            if (k == i)
                continue;
            if (values[k] > values[i])
                ++greater;
            else if (values[k] < values[i])
                ++smaller;
            else
                ++equal;
        }
        const int diff = greater > smaller ? greater - smaller : smaller - greater;
        if (diff <= equal)
            return values[i];
    }
    return values[2]; // only reached with NaN among the values
}
