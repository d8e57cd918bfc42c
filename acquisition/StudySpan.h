#pragma once
#include <cstdint>
#include <string>

// A stretch of a recording told to the user: "3584 samples (14.0 s)", at 256 samples a second, in
// the regional decimal separator.
std::string StudySpanText(uint64_t samples);
// How far into the recording a sample lies: "14.0 s".
std::string StudySecondsText(uint64_t samples);
// Room on a disk, in megabytes with one decimal, rounded up: "4.7 MB".
std::string DiskSpaceText(uint64_t bytes);
