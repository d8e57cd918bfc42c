#pragma once
#include <cstddef>
#include <cstdint>

// An open study file as the writer needs it. Every call reports whether it fully succeeded.
class StudyFile
{
public:
    virtual ~StudyFile() = default;
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    virtual bool Truncate(uint64_t size) = 0;
    virtual bool Close() = 0;
};
