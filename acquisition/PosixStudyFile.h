#pragma once
#include <memory>
#include <string>

#include "acquisition/StudyFile.h"

// A study file on disk, held with an exclusive lock while it is written.
class PosixStudyFile : public StudyFile
{
public:
    // Creates a new file, its folder first when makeFolder is set; null, with the system's error
    // number in error, when anything of that name exists already (a study, a link, a pipe) or it
    // cannot be created.
    static std::unique_ptr<StudyFile> Create(const std::string& fileName, bool makeFolder, int& error);

    ~PosixStudyFile() override;
    bool WriteAt(uint64_t offset, const void* data, size_t size) override;
    bool ReadAt(uint64_t offset, void* data, size_t size) override;
    bool Truncate(uint64_t size) override;
    bool Close() override;
    void Discard() override;
    Fate Look(uint64_t written, uint64_t mayReach) const override;
    uint64_t FreeBytes() const override;
    int LastError() const override { return lastError; }

private:
    PosixStudyFile(int fd_, std::string name_) : fd(fd_), name(std::move(name_)) {}
    bool Failed();
    int fd;
    std::string name;
    int lastError = 0;
};
