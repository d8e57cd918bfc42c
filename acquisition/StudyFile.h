#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// An open study file as the writer needs it. Every call reports whether it fully succeeded.
class StudyFile
{
public:
    // What became of the file since the writer last wrote to it.
    enum class Fate
    {
        Whole,   // as written, under its name
        Removed, // no name leads to it any more (its folder was removed, say); what is written still lands
        Cut,     // shorter than what was written: another program cut it, and what it held is lost
        Changed, // longer than what was written, or its last pack reads otherwise: another program wrote to it
    };

    virtual ~StudyFile() = default;
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    virtual bool ReadAt(uint64_t offset, void* data, size_t size) = 0;
    virtual bool Truncate(uint64_t size) = 0;
    virtual bool Close() = 0;
    // Closes the file and takes it out of its folder: a study that could not begin leaves nothing.
    virtual void Discard() = 0;
    // written: the bytes the writer has put into it; mayReach: where its writes may have ended,
    // past written after a write that failed half-way. A size outside the two is another program's.
    virtual Fate Look(uint64_t written, uint64_t mayReach) const = 0;
    // Bytes its disk still has room for.
    virtual uint64_t FreeBytes() const = 0;
    // The system's error number of the last call that failed.
    virtual int LastError() const = 0;
};

// Creates a new file, making its folder first when makeFolder is set; null, with the system's
// error number in error, when it cannot be created or anything of that name exists.
using StudyFileCreator =
    std::function<std::unique_ptr<StudyFile>(const std::string& fileName, bool makeFolder, int& error)>;
