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
    void Discard() override;
    bool IsRemoved() const override;
    std::unique_ptr<StudyFile> WriteAgain(uint64_t length) override;

private:
    PosixStudyFile(int fd_, std::string name_) : fd(fd_), name(std::move(name_)) {}
    bool CopyTo(StudyFile& to, uint64_t length) const;
    int fd;
    std::string name;
};
