#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What a study file's load finds wrong with the file, told in one message once the load has ended:
// the damage that stopped it or the first thing read that does not belong where it stands, then the
// samples missing between packs, a file without samples, and the samples missing at its end.
class StudyFileFindings
{
public:
    static constexpr const char* kNoSamplesText = "The study file holds no samples.";
    // The records of a pack: its six sample channels come first.
    static constexpr int kChannels = 6;
    static constexpr int kCommentId = 6;

    // storedSampleCount: what the header counts, the samples recorded at Stop.
    void Reset(uint64_t storedSampleCount);

    // The load stops at damage; what was read before it was loaded.
    void Damage(uint64_t at, const std::string& reason);
    // Something read against its place, and loaded anyway: the first is told.
    void Notice(uint64_t at, const std::string& reason);
    // A pack's start sample against the samples of the packs before it.
    void CheckStart(uint64_t at, uint64_t startSample);
    // A record against its place in the pack; the samples replayed at a channel's place are those of
    // the record there, whatever it is.
    void CheckPlace(uint64_t at, uint64_t position, uint8_t type, uint8_t id);
    // The pack whose start was checked last was read whole.
    void PackRead() { reached = nextStart - 1; }

    // readToEnd: the load went through the whole file.
    std::string Text(bool readToEnd) const;

private:
    std::string GapsText() const;
    std::string MissingEndText(bool readToEnd) const;

    std::string message;
    // Samples missing between packs: where the recording had reached, and how many.
    struct Gap
    {
        uint64_t after;
        uint64_t missing;
    };
    std::vector<Gap> gaps;
    uint64_t nextStart = 1;
    // The last sample of the last whole pack read, and the count the header stores.
    uint64_t reached = 0;
    uint64_t storedSampleCount = 0;
};
