#pragma once
#include <cstdint>
#include <vector>

#include "app/plot/PlotGeometry.h"
#include "app/plot/PlotSampleSource.h"

// A picture of a fixed size.
struct FixedArea final : PlotArea
{
    FixedArea(int w, int h) : w(w), h(h) {}
    int Width() const override { return w; }
    int Height() const override { return h; }
    int w;
    int h;
};

// Samples offset, offset + 1, ... held in a vector; indexes outside it read 0 like a channel buffer.
struct VectorSamples final : PlotSampleSource
{
    uint32_t Offset() const override { return offset; }
    uint32_t Count() const override { return offset + uint32_t(values.size()); }
    int ValueAt(uint32_t s) const override
    {
        return s >= offset && s - offset < values.size() ? values[s - offset] : 0;
    }
    uint32_t offset = 0;
    std::vector<int> values;
};
