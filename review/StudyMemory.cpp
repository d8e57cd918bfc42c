/*
 * Bounds the samples a study file or signal text file can hold from its size alone, and words the
 * messages for a study refused before its load or given up during it. Refusal checks the channels'
 * capacity first, then weighs what BytesToHold gives against the available memory; Hours turns
 * counts into hours at 256 samples a second.
 */
#include "review/StudyMemory.h"

#include <cstdio>

#include "acquisition/Block.h"
#include "acquisition/Pack.h"
#include "acquisition/StudyFileHeader.h"
#include "model/StudySignals.h"

namespace StudyMemory {

namespace {

// 256 samples a second: 921600 samples read "1.0 h".
constexpr uint64_t kSamplesPerHour = 256 * 3600;
constexpr uint64_t kMB = 1000 * 1000;

std::string Hours(uint64_t samples)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f h", double(samples) / kSamplesPerHour);
    return text;
}

} // namespace

uint64_t SamplesInStudyFile(uint64_t fileBytes)
{
    // A pack that carries only the six sample channels is the smallest, so dividing by it gives an
    // upper bound on the packs; a file shorter than its header holds none.
    constexpr uint64_t kSmallestPack = Pack::kHeaderSize + 6 * (Block::kHeaderSize + Block::kSampleBytes);
    if (fileBytes < uint64_t(StudyFileHeader::kSize))
        return 0;
    return (fileBytes - StudyFileHeader::kSize) / kSmallestPack * Block::kSamples;
}

uint64_t SamplesInTextFile(uint64_t fileBytes)
{
    constexpr uint64_t kShortestRow = 8;
    // The added row is the last one, which may lack its separator: 15 bytes give 15 / 8 + 1 = 2.
    return fileBytes / kShortestRow + 1;
}

uint64_t BytesToHold(uint32_t capacity, uint64_t samples)
{
    return StudySignals::BytesToHold(capacity, samples) + samples * kOtherBytesPerSample;
}

std::string Refusal(const std::string& fileName, uint64_t samples, bool atMost, uint32_t capacity,
                    uint64_t availableBytes)
{
    const std::string study = "The study \"" + fileName + "\" " + (atMost ? "holds up to " : "holds ") +
                              std::to_string(samples) + " samples (" + Hours(samples) + ")";
    // The newest sample sits one place past the count of those before it.
    if (samples + 1 >= capacity)
        return study + ", more than the " + std::to_string(capacity - 2) + " samples (" + Hours(capacity - 2) +
               ") this program can hold. It was not loaded.";
    const uint64_t need = BytesToHold(capacity, samples);
    // With 0 available bytes the memory is not known, so only the capacity check can refuse.
    if (availableBytes == 0 || need <= availableBytes)
        return {};
    // The need is rounded up to whole MB and the available memory down: 1000001 bytes show as 2
    // MB.
    return study + ". Holding it takes about " + std::to_string((need + kMB - 1) / kMB) + " MB of memory, and " +
           std::to_string(availableBytes / kMB) +
           " MB are available. It was not loaded: close other programs and open it again.";
}

std::string NotHeldText(const std::string& fileName, uint64_t loadedSamples)
{
    return "The study \"" + fileName + "\" could not be held whole: the system refused more memory after " +
           std::to_string(loadedSamples) + " samples (" + Hours(loadedSamples) +
           ") had been loaded. It was not loaded: close other programs and open it again.";
}

} // namespace StudyMemory
