#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/StudyFile.h"
#include "acquisition/StudyFileBeside.h"

// A study file that lost its name while it is recorded (its folder removed, say). The nameless file
// the writer still holds is copied into a new file of its name, or beside another file that has
// taken it, a step at a time between samples so that the reading is never held up for long (the
// copy bench times it); then the copy takes its place and the nameless file is emptied and closed.
class RemovedStudyCopy
{
public:
    // One step in a read's worth of samples: an hour's study (27 MB) takes half a minute.
    static constexpr size_t kStepBytes = 32 * 1024;
    static constexpr int kSamplesPerStep = 8;
    // The nameless file is emptied this much a step before it is closed: the close of a large
    // nameless file would free all of its blocks at once.
    static constexpr uint64_t kRetireStepBytes = 1024 * 1024;
    // A copy begins only when the disk has room for it and this much more.
    static constexpr uint64_t kFreeSpaceReserve = 4 * 1024 * 1024;

    explicit RemovedStudyCopy(const StudyFileCreator& create_) : create(create_) {}

    // The file lost its name: the first copy is tried a second later.
    void Removed();
    // From the removal until a copy has taken the file's place.
    bool Pending() const { return removed; }
    // A pack has gone by.
    void Tick() { pace.Tick(); }
    // The next copy is tried without waiting.
    void RetryNow() { pace.Reset(); }
    // Begins a copy of the length bytes of nameless, named name before it lost it, when one is due.
    void BeginWhenDue(const StudyFile& nameless, uint64_t length, const std::string& name);
    // With every sample. True when the copy has just taken the place of the nameless file in file;
    // length is what the writer has put into it so far.
    bool Sample(std::unique_ptr<StudyFile>& file, uint64_t length)
    {
        if (!successor && !retired) // nothing to copy or empty: the usual path
            return false;
        if (++samplesSinceStep < kSamplesPerStep)
            return false;
        samplesSinceStep = 0;
        if (successor)
            return CopyStep(file, length);
        RetireStep();
        return false;
    }
    // At the close: a copy is begun at once when none runs, and made whole; true as for Sample.
    bool Finish(std::unique_ptr<StudyFile>& file, uint64_t length, const std::string& name);
    // The name of the file the copy took the place of the nameless one under.
    const std::string& Name() const { return successorName; }
    // At the close: the nameless file is closed and the removal forgotten.
    void Close();

private:
    void Begin(const StudyFile& nameless, uint64_t length, const std::string& name);
    bool CopyStep(std::unique_ptr<StudyFile>& file, uint64_t length);
    void RetireStep();

    const StudyFileCreator& create;
    bool removed = false;
    RetryPace pace;
    std::unique_ptr<StudyFile> successor; // the copy while it is made
    std::string successorName;
    uint64_t copied = 0;
    std::unique_ptr<StudyFile> retired; // the nameless file after its copy took its place
    uint64_t retiredLength = 0;
    int samplesSinceStep = 0;
    std::vector<uint8_t> buffer;
};
