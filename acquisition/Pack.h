#pragma once
#include <cstdint>
#include <vector>

#include "acquisition/Block.h"

// One pack of a study file in memory: up to 64 samples of every channel and the records that
// travel with them.
struct Pack
{
    static constexpr uint8_t kMarker = 0x70; // "p"
    static constexpr int kHeaderSize = 17;

    uint8_t marker = kMarker;
    int packNumber = 0;
    int recordCount = 0;
    int totalLength = 0;
    int startSample = 0;
    std::vector<Block> blocks;
};
