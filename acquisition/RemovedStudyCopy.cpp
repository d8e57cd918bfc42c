#include "acquisition/RemovedStudyCopy.h"

#include <algorithm>

void RemovedStudyCopy::Removed()
{
    removed = true;
    // Not at once: a removal under way (rm -r) would find the folder made again under it.
    pace.Reset();
    pace.Failed();
}

uint64_t RemovedStudyCopy::RoomNeeded(uint64_t length, uint64_t packBytes)
{
    const uint64_t seconds = length / kSlowestCopyBytesPerSecond + 2;
    return length + seconds * kPacksPerSecond * packBytes;
}

bool RemovedStudyCopy::CopyWhenDue(std::unique_ptr<StudyFile>& file, uint64_t length, const std::string& name,
                                   uint64_t packBytes)
{
    if (!removed || !pace.Due())
        return false;
    // A copy the disk has no room for would fill it and fail: it waits, and is tried again as soon
    // as the room is there.
    if (file->FreeBytes() < RoomNeeded(length, packBytes))
        return false;
    int error = 0;
    std::unique_ptr<StudyFile> successor = CreateBeside(create, name, true, successorName, error);
    if (!successor) {
        pace.Failed();
        return false;
    }
    buffer.resize(kStepBytes);
    for (uint64_t copied = 0; copied < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kStepBytes, length - copied));
        if (!(file->ReadAt(copied, buffer.data(), n) && successor->WriteAt(copied, buffer.data(), n))) {
            // Half a copy is no study: the name stays free for the next attempt.
            successor->Discard();
            buffer = {};
            pace.Failed();
            return false;
        }
        copied += n;
    }
    buffer = {};
    file->Close();
    file = std::move(successor);
    removed = false;
    pace.Reset();
    return true;
}

void RemovedStudyCopy::Forget()
{
    removed = false;
    buffer = {};
    pace.Reset();
}
