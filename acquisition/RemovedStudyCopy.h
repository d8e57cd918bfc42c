#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/StudyFile.h"
#include "acquisition/StudyFileBeside.h"

// A study file that lost its name while it is recorded (its folder removed, say). The nameless file
// the writer still holds is copied into a new file of its name, or beside another file that has
// taken it; then the copy takes its place and the nameless file is closed. Runs on the study
// file's thread: the packs that arrive meanwhile wait in memory and go into the copy after it.
class RemovedStudyCopy
{
public:
    static constexpr size_t kStepBytes = 1024 * 1024;
    // The copy is taken to go at least this fast: the room it needs covers what arrives meanwhile.
    static constexpr uint64_t kSlowestCopyBytesPerSecond = 1024 * 1024;
    static constexpr uint64_t kPacksPerSecond = 4;

    explicit RemovedStudyCopy(const StudyFileCreator& create_) : create(create_) {}

    // The file lost its name: the first copy is tried a second later.
    void Removed();
    // From the removal until a copy has taken the file's place.
    bool Pending() const { return removed; }
    // A pack's time has gone by.
    void Tick() { pace.Tick(); }
    // The next copy is tried without waiting.
    void RetryNow() { pace.Reset(); }
    // The disk room a copy of a study of length bytes needs: the study, and the packs of packBytes
    // that arrive while it is copied, with two seconds to spare.
    static uint64_t RoomNeeded(uint64_t length, uint64_t packBytes);
    // When a copy is due and the disk has room for it: copies the length bytes of file, named name
    // before it lost it. True when the copy has taken the place of file.
    bool CopyWhenDue(std::unique_ptr<StudyFile>& file, uint64_t length, const std::string& name, uint64_t packBytes);
    // The name the copy took the place of the nameless file under.
    const std::string& Name() const { return successorName; }
    // The study is given up or done with: the removal is forgotten.
    void Forget();

private:
    const StudyFileCreator& create;
    bool removed = false;
    RetryPace pace;
    std::string successorName;
    std::vector<uint8_t> buffer;
};
