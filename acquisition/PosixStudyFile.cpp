#include "acquisition/PosixStudyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

std::unique_ptr<StudyFile> PosixStudyFile::Create(const std::string& fileName)
{
    // Always a new file: an existing study is never truncated, and a link of that name, planted or
    // left behind, is neither followed nor replaced. A pipe or device of that name exists too, so
    // nothing here can wait on one. Readable too: a removed file is copied to its successor.
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    // Held while it is recorded: the review program refuses a study that is still being written.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<StudyFile>(new PosixStudyFile(fd, fileName));
}

PosixStudyFile::~PosixStudyFile() { Close(); }

bool PosixStudyFile::WriteAt(uint64_t offset, const void* data, size_t size)
{
    if (fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PosixStudyFile::Truncate(uint64_t size) { return fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool PosixStudyFile::Close()
{
    if (fd < 0)
        return true;
    const int r = ::close(fd);
    fd = -1;
    return r == 0;
}

void PosixStudyFile::Discard()
{
    // Only while the name still leads to this very file: never another one put in its place.
    struct stat mine, named;
    if (fd >= 0 && ::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino)
        ::unlink(name.c_str());
    Close();
}

bool PosixStudyFile::IsRemoved() const
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

std::unique_ptr<StudyFile> PosixStudyFile::WriteAgain(uint64_t length)
{
    if (fd < 0)
        return nullptr;
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    std::error_code error;
    if (!folder.empty())
        std::filesystem::create_directories(folder, error);
    std::unique_ptr<StudyFile> again = Create(name);
    if (!again)
        return nullptr;
    if (!CopyTo(*again, length)) {
        // Half a copy is no study: the name stays free for the next attempt.
        again->Discard();
        return nullptr;
    }
    return again;
}

bool PosixStudyFile::CopyTo(StudyFile& to, uint64_t length) const
{
    std::vector<char> buffer(1 << 16);
    for (uint64_t at = 0; at < length;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - at));
        const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !to.WriteAt(at, buffer.data(), static_cast<size_t>(n)))
            return false;
        at += static_cast<uint64_t>(n);
    }
    return true;
}
