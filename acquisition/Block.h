#pragma once
#include <cstdint>
#include <vector>

// One record of a study-file pack, in memory.
struct Block
{
    static constexpr int kHeaderSize = 7;
    static constexpr int kSamples = 64;
    static constexpr int kSampleBytes = kSamples * 4;

    uint8_t type = 0;
    uint8_t id = 0;
    int length = 0; // header included
    uint8_t flag = 0;
    int32_t samples[kSamples] = {};
    // For the records whose payload is not the sample array.
    std::vector<uint8_t> payload;
};
