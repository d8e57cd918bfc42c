#pragma once
#include <cstdint>

class TDataBuffer;

// The samples a plot shows: absolute indexes from Offset() up to Count(), read one by one.
class PlotSampleSource
{
public:
    virtual ~PlotSampleSource() = default;
    virtual uint32_t Offset() const = 0;
    virtual uint32_t Count() const = 0;
    virtual int ValueAt(uint32_t sample) const = 0;
};

// A channel buffer seen as plot samples (not owned; may be null: then nothing is stored).
class DataBufferSamples final : public PlotSampleSource
{
public:
    explicit DataBufferSamples(const TDataBuffer* buffer) : buffer(buffer) {}
    uint32_t Offset() const override;
    uint32_t Count() const override;
    int ValueAt(uint32_t sample) const override;

private:
    const TDataBuffer* buffer;
};
