#pragma once
#include <memory>
#include <string>

#include "acquisition/StudyFile.h"

// A study file on disk, held with an exclusive lock while it is written.
class PosixStudyFile : public StudyFile
{
public:
    // Creates a new file; null when anything of that name exists already (a study, a link, a pipe)
    // or it cannot be created.
    static std::unique_ptr<StudyFile> Create(const std::string& fileName);

    ~PosixStudyFile() override;
    bool WriteAt(uint64_t offset, const void* data, size_t size) override;
    bool Truncate(uint64_t size) override;
    bool Close() override;

private:
    explicit PosixStudyFile(int fd_) : fd(fd_) {}
    int fd;
};
