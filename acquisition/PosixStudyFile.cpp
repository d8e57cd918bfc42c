#include "acquisition/PosixStudyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<StudyFile> PosixStudyFile::Create(const std::string& fileName)
{
    // Always a new file: an existing study is never truncated, and a link of that name, planted or
    // left behind, is neither followed nor replaced. A pipe or device of that name exists too, so
    // nothing here can wait on one.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    // Held while it is recorded: the review program refuses a study that is still being written.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<StudyFile>(new PosixStudyFile(fd));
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
