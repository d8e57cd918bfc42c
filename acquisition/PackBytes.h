#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "acquisition/Block.h"
#include "acquisition/Pack.h"

// Little-endian numbers of a study file's bytes, and where a written pack holds its own.
namespace PackBytes {

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline uint32_t U32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void SetU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr int kSampleRecordLength = Block::kHeaderSize + Block::kSampleBytes; // 263
// The comment record's byte that holds the samples processed before the pack.
constexpr int kCommentCountByte = 128;

constexpr size_t kPackNumberAt = 1;
constexpr size_t kRecordCountAt = 5;
constexpr size_t kTotalLengthAt = 9;
constexpr size_t kStartSampleAt = 13;
constexpr size_t kProcessedAt = Pack::kHeaderSize + 6 * kSampleRecordLength + Block::kHeaderSize + kCommentCountByte;
// A pack of the six channels and the comment, without further records.
constexpr size_t kPlainPackBytes = Pack::kHeaderSize + 7 * kSampleRecordLength;

} // namespace PackBytes
