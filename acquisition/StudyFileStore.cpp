#include "acquisition/StudyFileStore.h"

#include <algorithm>
#include <utility>

#include "acquisition/PackBytes.h"
#include "acquisition/StudyFileHeader.h"

using namespace PackBytes;

namespace {
// Enough to tell our last pack from anybody else's bytes: its samples end there.
constexpr size_t kTailBytes = 16;
} // namespace

std::unique_ptr<StudyFile> WithStudyHeader(std::unique_ptr<StudyFile> f, const std::vector<uint8_t>& header,
                                           int& error)
{
    if (f && !f->WriteAt(0, header.data(), header.size())) {
        error = f->LastError();
        f->Discard();
        f.reset();
    }
    return f;
}

StudyFileStore::StudyFileStore(StudyFileStatus& status_, const StudyFileCreator& create_, Begin begin)
    : status(status_), create(create_), header(std::move(begin.header)), tableRecord(std::move(begin.tableRecord)),
      studyName(begin.name)
{
    Use(std::move(begin.file), begin.name);
}

StudyFileStore::~StudyFileStore()
{
    if (file)
        file->Close();
}

void StudyFileStore::Use(std::unique_ptr<StudyFile> f, const std::string& name)
{
    file = std::move(f);
    fileName = name;
    writtenLength = header.size();
    mayReach = writtenLength;
    Written(header);
}

void StudyFileStore::Written(const std::vector<uint8_t>& bytes)
{
    const size_t n = std::min(kTailBytes, bytes.size());
    tail.assign(bytes.end() - static_cast<std::ptrdiff_t>(n), bytes.end());
}

uint64_t StudyFileStore::RoomNeeded() const
{
    return RemovedStudyCopy::RoomNeeded(writtenLength, packBytes ? packBytes : kPlainPackBytes);
}

void StudyFileStore::Pack(std::vector<uint8_t>& bytes)
{
    packBytes = bytes.size();
    nextStart = U32(bytes.data() + kStartSampleAt) + Block::kSamples;
    if (unwritten.size() == kMaxUnwrittenPacks) {
        spare = std::move(unwritten.front());
        unwritten.pop_front();
        lostSamples += Block::kSamples;
    }
    unwritten.push_back(std::move(bytes));
    bytes = std::move(spare);
    spare = {};
    copy.Tick();
    continuationPace.Tick();
    Flush();
}

void StudyFileStore::Trouble()
{
    if (!troubled)
        troubleName = fileName;
    troubled = true;
}

void StudyFileStore::Failed()
{
    // Told at once, whatever else is under way; once per run of failures.
    if (failing)
        return;
    failing = true;
    Trouble();
    status.StudyFileWriteFailed(fileName);
}

bool StudyFileStore::TailIntact()
{
    std::vector<uint8_t> read(tail.size());
    // A read that fails says nothing of the bytes: the write after it tells.
    if (!file->ReadAt(writtenLength - tail.size(), read.data(), read.size()))
        return true;
    return read == tail;
}

void StudyFileStore::Look()
{
    // A nameless file can be neither removed nor changed by anyone else.
    if (!file || copy.Pending())
        return;
    StudyFile::Fate fate = file->Look(writtenLength, mayReach);
    if (fate == StudyFile::Fate::Whole && !TailIntact())
        fate = StudyFile::Fate::Changed;
    switch (fate) {
    case StudyFile::Fate::Whole:
        return;
    case StudyFile::Fate::Removed:
        copy.Removed();
        Trouble();
        status.StudyFileRemoved(fileName);
        return;
    case StudyFile::Fate::Cut:
    case StudyFile::Fate::Changed:
        CutOff(fate);
        return;
    }
}

void StudyFileStore::CutOff(StudyFile::Fate how)
{
    // Never written again: what is in it now is another program's.
    file->Close();
    file.reset();
    cut = how;
    cutName = fileName;
    baseSet = false;
    // The failures were the cut file's; what they kept goes into the continuation.
    troubled = false;
    failing = false;
    continuationPace.Reset();
    // At the close, what became of the study is told once, by the close.
    if (closing)
        return;
    cutTold = true;
    if (unwritten.empty() || !MakeContinuation())
        status.StudyFileCut(cutName, cut, "", FirstSampleKept());
}

uint64_t StudyFileStore::FirstSampleKept() const
{
    if (baseSet)
        return base.start;
    if (!unwritten.empty())
        return U32(unwritten.front().data() + kStartSampleAt);
    return nextStart;
}

void StudyFileStore::Flush()
{
    Look();
    if (!file && !(cut != StudyFile::Fate::Whole && !unwritten.empty() && MakeContinuation()))
        return;
    // One write per pack. After a failure the pack goes to the same place again, so the file
    // stays a run of whole packs. A removed file still takes them: they are copied with it.
    while (!unwritten.empty()) {
        const std::vector<uint8_t>& bytes = cut != StudyFile::Fate::Whole ? Rebased(unwritten.front()) : unwritten.front();
        if (!file->WriteAt(writtenLength, bytes.data(), bytes.size())) {
            mayReach = std::max(mayReach, writtenLength + bytes.size());
            Failed();
            return;
        }
        writtenLength += bytes.size();
        mayReach = std::max(mayReach, writtenLength);
        Written(bytes);
        failing = false;
        spare = std::move(unwritten.front());
        unwritten.pop_front();
    }
    if (copy.CopyWhenDue(file, writtenLength, fileName, packBytes))
        Copied();
    TellWhole();
}

void StudyFileStore::TellWhole()
{
    if (troubled && !copy.Pending() && file && unwritten.empty()) {
        troubled = false;
        status.StudyFileWrittenAgain(troubleName, std::exchange(lostSamples, 0), fileName);
    }
}

void StudyFileStore::Copied()
{
    fileName = copy.Name();
    // The copy holds what was written whole, nothing past it.
    mayReach = writtenLength;
}

bool StudyFileStore::MakeContinuation()
{
    if (file)
        return true;
    if (!continuationPace.Due())
        return false;
    std::string name;
    int error = 0;
    std::unique_ptr<StudyFile> f =
        WithStudyHeader(CreateBeside(create, NameBeside(studyName, kAfterCut), true, name, error), header, error);
    if (!f) {
        continuationPace.Failed();
        return false;
    }
    Use(std::move(f), name);
    continuationPace.Reset();
    if (!closing)
        status.StudyFileCut(cutName, cut, fileName, FirstSampleKept());
    cutTold = true;
    return true;
}

const std::vector<uint8_t>& StudyFileStore::Rebased(const std::vector<uint8_t>& bytes)
{
    if (!baseSet) {
        baseSet = true;
        base.pack = U32(bytes.data() + kPackNumberAt);
        base.start = U32(bytes.data() + kStartSampleAt);
        base.processed = U32(bytes.data() + kProcessedAt);
    }
    rebased = bytes;
    const uint32_t number = U32(bytes.data() + kPackNumberAt);
    const uint32_t start = U32(bytes.data() + kStartSampleAt);
    SetU32(rebased.data() + kPackNumberAt, number - base.pack);
    SetU32(rebased.data() + kStartSampleAt, start - (base.start - 1));
    SetU32(rebased.data() + kProcessedAt, U32(bytes.data() + kProcessedAt) - base.processed);
    // A study's first pack carries the parameter table; the recording's own first one has it.
    if (number == base.pack && start != 1) {
        rebased.insert(rebased.end(), tableRecord.begin(), tableRecord.end());
        SetU32(rebased.data() + kRecordCountAt, U32(bytes.data() + kRecordCountAt) + 1);
        SetU32(rebased.data() + kTotalLengthAt, static_cast<uint32_t>(rebased.size()));
    }
    return rebased;
}

bool StudyFileStore::Close(uint32_t sampleCount)
{
    closing = true;
    // The last chance for what was kept, for a removed file and for a cut one's continuation.
    continuationPace.Reset();
    Flush();
    // A removal is not waited for now, also one noticed only just now.
    copy.RetryNow();
    if (copy.CopyWhenDue(file, writtenLength, fileName, packBytes)) {
        Copied();
        TellWhole();
    }
    if (copy.Pending()) {
        // The nameless file takes the count, so that its copy carries it; whatever it did not take
        // is lost with the recording's end.
        std::vector<uint8_t> count;
        PutU32(count, sampleCount);
        if (!file->WriteAt(StudyFileHeader::kSampleCountOffset, count.data(), count.size()))
            status.StudyFileWriteFailed(fileName);
        unwritten.clear();
        status.StudyFileHeld(fileName, RoomNeeded());
        return true;
    }
    Finish(sampleCount);
    return false;
}

void StudyFileStore::Finish(uint32_t sampleCount)
{
    const uint64_t notWritten = lostSamples + unwritten.size() * Block::kSamples;
    bool ok = true;
    if (file) {
        std::vector<uint8_t> count;
        // A continuation counts its own samples; one that holds no pack yet counts none.
        PutU32(count, cut == StudyFile::Fate::Whole ? sampleCount : baseSet ? sampleCount - base.processed : 0);
        ok = file->WriteAt(StudyFileHeader::kSampleCountOffset, count.data(), count.size());
        if (mayReach > writtenLength)
            ok = file->Truncate(writtenLength) && ok;
        ok = file->Close() && ok;
    }
    // A failure under way was told already; what it cost is told below.
    if (!ok && !failing)
        status.StudyFileWriteFailed(fileName);
    if (cut != StudyFile::Fate::Whole) {
        if (cutTold || file)
            status.StudyFileClosedAfterCut(cutName, file ? fileName : std::string(), FirstSampleKept(), notWritten);
        else
            status.StudyFileCutBeforeStop(cutName, cut);
    } else if (troubled) {
        status.StudyFileClosedIncomplete(fileName, notWritten);
    }
    file.reset();
    unwritten.clear();
}

bool StudyFileStore::Tick()
{
    copy.Tick();
    if (!copy.CopyWhenDue(file, writtenLength, fileName, packBytes))
        return false;
    const bool ok = file->Close();
    file.reset();
    if (!ok)
        status.StudyFileWriteFailed(copy.Name());
    status.StudyFileHeldWritten(studyName, copy.Name());
    return true;
}
