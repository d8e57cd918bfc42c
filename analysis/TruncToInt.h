#pragma once
#include <algorithm>
#include <cmath>
#include <limits>

// Toward zero, saturating: an absurd sample must not make the conversion undefined. NaN gives 0.
inline int TruncToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(std::trunc(v), double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}
