#include "acquisition/PosixStudyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

std::unique_ptr<StudyFile> PosixStudyFile::Create(const std::string& fileName, bool makeFolder, int& error)
{
    if (makeFolder) {
        const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
        std::error_code ignored; // the open below tells what is wrong
        if (!folder.empty())
            std::filesystem::create_directories(folder, ignored);
    }
    // Always a new file: an existing study is never truncated, and a link of that name, planted or
    // left behind, is neither followed nor replaced. A pipe or device of that name exists too, so
    // nothing here can wait on one. Readable too: a removed file is copied to its successor.
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    auto file = std::unique_ptr<PosixStudyFile>(new PosixStudyFile(fd, fileName));
    // Held while it is recorded: the review program refuses a study that is still being written.
    // One that cannot be held is taken away again: each try leaves nothing behind.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        file->Discard();
        return nullptr;
    }
    error = 0;
    return file;
}

PosixStudyFile::~PosixStudyFile() { Close(); }

bool PosixStudyFile::Failed()
{
    lastError = errno;
    return false;
}

namespace {

// Moves all size bytes at offset with pread or pwrite, again after a short or interrupted move.
// False with errno set when a move fails; one that moves nothing sets stalled.
template <class Move>
bool MoveAll(int fd, char* p, uint64_t offset, size_t size, Move move, int stalled)
{
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    while (size > 0) {
        const ssize_t n = move(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = stalled;
        if (n <= 0)
            return false;
        p += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool PosixStudyFile::WriteAt(uint64_t offset, const void* data, size_t size)
{
    // Nothing taken and no error given: there is no room.
    return MoveAll(fd, static_cast<char*>(const_cast<void*>(data)), offset, size,
                   [](int f, char* p, size_t n, off_t at) { return ::pwrite(f, p, n, at); }, ENOSPC) ||
           Failed();
}

bool PosixStudyFile::ReadAt(uint64_t offset, void* data, size_t size)
{
    // Nothing more to read: the file ends before what was written to it.
    return MoveAll(fd, static_cast<char*>(data), offset, size,
                   [](int f, char* p, size_t n, off_t at) { return ::pread(f, p, n, at); }, EIO) ||
           Failed();
}

bool PosixStudyFile::Truncate(uint64_t size)
{
    if (fd < 0) {
        errno = EBADF;
        return Failed();
    }
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 || Failed();
}

bool PosixStudyFile::Close()
{
    if (fd < 0)
        return true;
    const int r = ::close(fd);
    fd = -1;
    return r == 0 || Failed();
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

StudyFile::Fate PosixStudyFile::Look(uint64_t written, uint64_t mayReach) const
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return Fate::Whole; // nothing to tell by
    // A cut file may have lost its name too; what matters then is what it lost.
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size < written)
        return Fate::Cut;
    if (size > mayReach)
        return Fate::Changed;
    return st.st_nlink == 0 ? Fate::Removed : Fate::Whole;
}

uint64_t PosixStudyFile::FreeBytes() const
{
    struct statvfs st;
    if (fd < 0 || ::fstatvfs(fd, &st) != 0)
        return std::numeric_limits<uint64_t>::max(); // not known: let the writes tell
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}
