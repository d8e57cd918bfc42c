#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// One term of a model at every point of a fit, kept for the last few values of the parameters it
// depends on. The minimiser's Jacobian by differences moves one parameter at a time, so most of its
// evaluations need a term whose own parameters have not moved. Keys are compared bit for bit: a
// kept term is exactly what computing it again gives.
template <size_t Keys>
class FitTermCache
{
public:
    using Key = std::array<double, Keys>;

    explicit FitTermCache(size_t points)
    {
        for (Slot& s : slots)
            s.values.resize(points);
    }

    // The term's values for key; compute(double* values) fills them when they are not kept.
    template <class Compute>
    const double* Values(const Key& key, Compute&& compute)
    {
        ++clock;
        Slot* oldest = &slots[0];
        for (Slot& s : slots) {
            if (s.used != 0 && Same(s.key, key)) {
                s.used = clock;
                return s.values.data();
            }
            if (s.used < oldest->used)
                oldest = &s;
        }
        compute(oldest->values.data());
        oldest->key = key;
        oldest->used = clock;
        return oldest->values.data();
    }

private:
    // The point the Jacobian is taken at, the one moved parameter of this term, and another.
    static constexpr size_t kSlots = 3;

    struct Slot
    {
        Key key{};
        uint64_t used = 0; // 0: empty
        std::vector<double> values;
    };

    static bool Same(const Key& a, const Key& b)
    {
        for (size_t i = 0; i < Keys; ++i)
            if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i]))
                return false;
        return true;
    }

    std::array<Slot, kSlots> slots;
    uint64_t clock = 0;
};
