#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

// An open study file as the writer needs it. Every call reports whether it fully succeeded.
class StudyFile
{
public:
    virtual ~StudyFile() = default;
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    virtual bool Truncate(uint64_t size) = 0;
    virtual bool Close() = 0;
    // Closes the file and takes it out of its folder: a study that could not begin leaves nothing.
    virtual void Discard() = 0;
    // No name leads to the file any more (its folder was removed, say); what is written still lands.
    virtual bool IsRemoved() const = 0;
    // A new file of this one's name, its folder made again where it is missing, holding the first
    // length bytes of this one. Null when it cannot be made now; nothing of it is then left.
    virtual std::unique_ptr<StudyFile> WriteAgain(uint64_t length) = 0;
};
