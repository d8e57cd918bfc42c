#include "model/TDoubleDataBuffer.h"

#include "model/TDataBuffer.h"

#include <algorithm>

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

namespace {

// The middle of five numbers without NaN: dropping the smallest and the largest of the first four
// keeps the median, which is then the middle of the other three.
inline double MiddleOfFive(double a, double b, double c, double d, double e)
{
    const double f = std::max(std::min(a, b), std::min(c, d));
    const double g = std::min(std::max(a, b), std::max(c, d));
    return std::max(std::min(e, f), std::min(std::max(e, f), g));
}

inline bool AnyNan(const double (&v)[5])
{
    return v[0] != v[0] || v[1] != v[1] || v[2] != v[2] || v[3] != v[3] || v[4] != v[4];
}

// The first value with as many others above it as below, ties counting for either side; the slow
// form, for windows that hold NaN.
double MedianByCounting(const double (&values)[5])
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

inline double Median(const double (&values)[5])
{
    if (AnyNan(values))
        return MedianByCounting(values);
    return MiddleOfFive(values[0], values[1], values[2], values[3], values[4]);
}

} // namespace

void TDoubleDataBuffer::MedianFilter()
{
    // Each position is read before it is overwritten, so the window always holds unfiltered values.
    double w[5];
    w[0] = w[1] = w[2] = GetLast();
    w[3] = GetBack(1);
    w[4] = GetBack(2);
    // Position j back from points[count], walked without a division per point.
    int32_t i = count;
    int slot = 0;
    double v = 0.0, m = 0.0;
    for (int32_t j = 0; j < kSize; ++j) {
        v = points[i];
        w[slot] = v;
        m = Median(w);
        points[i] = m;
        i = i == 0 ? kSize - 1 : i - 1;
        slot = slot == 4 ? 0 : slot + 1;
    }
    for (int k = 0; k < 5; ++k)
        window[k] = w[k];
    current = v;
    median = m;
}

double TDoubleDataBuffer::Median5(const double (&values)[5]) { return Median(values); }
