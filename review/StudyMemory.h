#pragma once
#include <cstdint>
#include <string>

// Whether the review program can hold a whole study before it loads it: a study that does not
// fit is refused with a message at the start, never cut off halfway through the load.
namespace StudyMemory {

// Besides its channels a loaded study keeps its breaths, events and the engines' state: a few
// bytes a sample.
constexpr uint64_t kOtherBytesPerSample = 8;

constexpr const char* kTooLongTitle = "Study too long";

// The most samples a study file of this size can hold: whole packs of the six sample channels.
uint64_t SamplesInStudyFile(uint64_t fileBytes);
// The most samples a signal text file of this size can hold: a row is at least a time and three
// one-letter values, each followed by a separator or the line's end (the last row may lack it).
uint64_t SamplesInTextFile(uint64_t fileBytes);
// What holding so many samples in channels of this capacity takes, bytes.
uint64_t BytesToHold(uint32_t capacity, uint64_t samples);
// Empty when the samples fit the capacity and the available memory (0: not known, not checked);
// otherwise what the user is told. atMost: the count is a bound (the lines of a text file).
std::string Refusal(const std::string& fileName, uint64_t samples, bool atMost, uint32_t capacity,
                    uint64_t availableBytes);

// What the user is told when the system refused memory during the load, after so many samples.
std::string NotHeldText(const std::string& fileName, uint64_t loadedSamples);

} // namespace StudyMemory
