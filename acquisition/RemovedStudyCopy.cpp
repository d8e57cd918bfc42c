#include "acquisition/RemovedStudyCopy.h"

#include <algorithm>

void RemovedStudyCopy::Removed()
{
    removed = true;
    // Not at once: a removal under way (rm -r) would find the folder made again under it.
    pace.Reset();
    pace.Failed();
}

void RemovedStudyCopy::BeginWhenDue(const StudyFile& nameless, uint64_t length, const std::string& name)
{
    if (removed && !successor && pace.Due())
        Begin(nameless, length, name);
}

bool RemovedStudyCopy::Finish(std::unique_ptr<StudyFile>& file, uint64_t length, const std::string& name)
{
    if (removed && !successor) {
        pace.Reset(); // a removal noticed only now is not waited for
        Begin(*file, length, name);
    }
    while (successor)
        if (CopyStep(file, length))
            return true;
    return false;
}

void RemovedStudyCopy::Begin(const StudyFile& nameless, uint64_t length, const std::string& name)
{
    // A copy the disk has no room for would fill it, fail and start again: it waits instead.
    if (nameless.FreeBytes() < length + kFreeSpaceReserve) {
        pace.Failed();
        return;
    }
    successor = CreateBeside(create, name, successorName);
    if (!successor) {
        pace.Failed();
        return;
    }
    copied = 0;
    buffer.resize(kStepBytes);
}

bool RemovedStudyCopy::CopyStep(std::unique_ptr<StudyFile>& file, uint64_t length)
{
    // The packs that come meanwhile go on into the nameless file and are copied with it.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kStepBytes, length - copied));
    if (n > 0 && !(file->ReadAt(copied, buffer.data(), n) && successor->WriteAt(copied, buffer.data(), n))) {
        // Half a copy is no study: the name stays free for the next attempt.
        successor->Discard();
        successor.reset();
        pace.Failed();
        return false;
    }
    copied += n;
    if (copied < length)
        return false;
    retired = std::move(file);
    retiredLength = length;
    file = std::move(successor);
    removed = false;
    buffer = {};
    pace.Reset();
    return true;
}

void RemovedStudyCopy::RetireStep()
{
    retiredLength -= std::min(retiredLength, kRetireStepBytes);
    if (retiredLength > 0 && retired->Truncate(retiredLength))
        return;
    retired->Close();
    retired.reset();
}

void RemovedStudyCopy::Close()
{
    if (retired)
        retired->Close();
    retired.reset();
    removed = false;
    buffer = {};
    pace.Reset();
}
