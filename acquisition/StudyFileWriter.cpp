#include "acquisition/StudyFileWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "Version.h"
#include "acquisition/PosixStudyFile.h"
#include "acquisition/StudyFileHeader.h"
#include "model/MeasurementParametersTable.h"
#include "model/StudyData.h"
#include "model/StudyEventMeasurement.h"
#include "platform/Ansi.h"

namespace {

constexpr int kSampleRecordLength = Block::kHeaderSize + Block::kSampleBytes; // 263
constexpr int kCommentChars = 127;
constexpr int kCommentCountByte = 128;
constexpr int kOximetryStatusId = 33;
constexpr int kOximetryPresentBit = 0x80;

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void SetU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Where a written pack holds its numbers: its header, and the processed count in its comment.
constexpr size_t kPackNumberAt = 1;
constexpr size_t kRecordCountAt = 5;
constexpr size_t kTotalLengthAt = 9;
constexpr size_t kStartSampleAt = 13;
constexpr size_t kProcessedAt = Pack::kHeaderSize + 6 * kSampleRecordLength + Block::kHeaderSize + kCommentCountByte;

void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    PutU32(out, v);
}

// Truncates toward zero; what an i32 cannot hold is held at its limits (NaN gives 0).
int32_t Stored(double v)
{
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

Block SampleBlock(uint8_t type, uint8_t id)
{
    Block b;
    b.type = type;
    b.id = id;
    b.length = kSampleRecordLength;
    return b;
}

Block PayloadBlock(uint8_t type, uint8_t id, std::vector<uint8_t> payload)
{
    Block b;
    b.type = type;
    b.id = id;
    b.length = Block::kHeaderSize + static_cast<int>(payload.size());
    b.payload = std::move(payload);
    return b;
}

void PutBlock(std::vector<uint8_t>& out, const Block& b)
{
    out.push_back(b.type);
    out.push_back(b.id);
    PutU32(out, static_cast<uint32_t>(b.length));
    out.push_back(b.flag);
    if (b.type == 1 || b.type == 3 || (b.type == 4 && b.id == 2)) {
        // Type 3 carries only the first length - 7 bytes of its sample array.
        const size_t start = out.size();
        for (int32_t v : b.samples)
            PutU32(out, static_cast<uint32_t>(v));
        if (b.type == 3)
            out.resize(start + std::clamp(b.length - Block::kHeaderSize, 0, Block::kSampleBytes));
    } else if (b.type == 2 || b.type == 4 || b.type == 5) {
        out.insert(out.end(), b.payload.begin(), b.payload.end());
    }
}

// The record of a study's first pack that holds the parameter table.
Block TableBlock(StudyData& study)
{
    const std::string table = Utf8ToAnsi(study.GetParameterTable()->ToString());
    return PayloadBlock(5, 0, std::vector<uint8_t>(table.begin(), table.end()));
}

} // namespace

StudyFileWriter::StudyFileWriter(Source& source_, Status& status_, FileCreator create_)
    : source(source_), status(status_), create(create_ ? std::move(create_) : FileCreator(PosixStudyFile::Create))
{
    out.reserve(4096);
}

StudyFileWriter::~StudyFileWriter() = default;

std::vector<uint8_t> StudyFileWriter::HeaderBytes() const
{
    std::vector<uint8_t> h;
    h.push_back(StudyFileHeader::kMarker);
    PutF32(h, StudyFileHeader::kFormatNumber);
    PutF32(h, static_cast<float>(VANT_VERSION_MAJOR * 65536 + VANT_VERSION_MINOR));
    PutF32(h, 0.0f); // serial-number field: not used by any reader
    h.push_back(source.IsCapnographOpen() ? 1 : 0);
    h.resize(h.size() + 29, 0);
    PutU32(h, 0); // sample count, written at the close
    return h;
}

std::unique_ptr<StudyFile> StudyFileWriter::WithHeader(std::unique_ptr<StudyFile> f, int& error) const
{
    if (f && !f->WriteAt(0, header.data(), header.size())) {
        // Told as not made: no empty study file is left behind.
        error = f->LastError();
        f->Discard();
        f.reset();
    }
    return f;
}

void StudyFileWriter::Use(std::unique_ptr<StudyFile> f, const std::string& name)
{
    file = std::move(f);
    fileName = name;
    writtenLength = header.size();
}

bool StudyFileWriter::WriteStudyHeader(const std::string& name, const std::string& /*patientName*/, int* error)
{
    std::lock_guard<std::mutex> lock(studyPacketLock);
    CloseFile();
    int e = 0;
    header = HeaderBytes();
    std::unique_ptr<StudyFile> f = WithHeader(create(name, false, e), e);
    if (!f) {
        if (error)
            *error = e;
        return false;
    }
    Use(std::move(f), name);
    open = true;
    studyName = name;
    status.StudyFileCreated(name);
    return true;
}

void StudyFileWriter::ResetStudyPack()
{
    std::lock_guard<std::mutex> lock(studyPacketLock);
    pack = Pack{};
    samplesInPack = 0;
    packCounter = 0;
    extraBlock = -1;
}

bool StudyFileWriter::IsStudyFileOpen() const
{
    std::lock_guard<std::mutex> lock(studyPacketLock);
    return open;
}

void StudyFileWriter::AppendStudyComment(const std::string& text)
{
    std::lock_guard<std::mutex> lock(commentLock);
    comment += ' ';
    comment += text;
}

void StudyFileWriter::BeginPack()
{
    pack = Pack{};
    pack.packNumber = packCounter;
    pack.startSample = source.GetStudySampleCount();
    for (uint8_t id = 0; id <= 5; ++id)
        pack.blocks.push_back(SampleBlock(1, id));

    std::string text;
    {
        std::lock_guard<std::mutex> lock(commentLock);
        text.swap(comment);
    }
    text = Utf8ToAnsi(text);
    if (text.size() > kCommentChars)
        text.resize(kCommentChars);
    uint8_t bytes[Block::kSampleBytes] = {};
    std::memcpy(bytes, text.data(), text.size());
    const uint32_t processed = static_cast<uint32_t>(source.GetProcessedSampleCount());
    SetU32(bytes + kCommentCountByte, processed);
    Block commentBlock = SampleBlock(1, 6);
    for (int i = 0; i < Block::kSamples; ++i)
        commentBlock.samples[i] = static_cast<int32_t>(U32(bytes + 4 * i));
    pack.blocks.push_back(commentBlock);

    extraBlock = -1;
    if (source.LastMessageValue(kOximetryStatusId) & kOximetryPresentBit) {
        std::vector<uint8_t> oximetry;
        for (int id : {31, 30, 32, 33})
            PutU32(oximetry, static_cast<uint32_t>(source.LastMessageValue(id)));
        pack.blocks.push_back(PayloadBlock(4, 1, std::move(oximetry)));
        extraBlock = static_cast<int>(pack.blocks.size());
        pack.blocks.push_back(SampleBlock(4, 2));
    }

    StudyData* study = source.GetStudy();
    if (!study)
        return;
    if (pack.startSample == 1) {
        pack.blocks.push_back(TableBlock(*study));
    } else if (std::unique_ptr<StudyEvent> event = study->TakeLastEvent()) {
        // One event per pack, the newest first; only measurements are recorded.
        if (const auto* m = dynamic_cast<const StudyEventMeasurement*>(event.get())) {
            std::vector<uint8_t> value;
            PutF32(value, m->GetValue());
            pack.blocks.push_back(PayloadBlock(5, static_cast<uint8_t>(m->GetParameterId() & 0xFF), std::move(value)));
        }
    }
}

void StudyFileWriter::FinishPack()
{
    ++packCounter;
    pack.recordCount = static_cast<int>(pack.blocks.size());
    pack.totalLength = Pack::kHeaderSize;
    for (const Block& b : pack.blocks)
        pack.totalLength += b.length;
    WritePack();
    pack = Pack{};
    samplesInPack = 0;
    extraBlock = -1;
}

void StudyFileWriter::AddSampleToPack(int flow, int volume, int paw, int pes, int pga, int co2, int extra)
{
    std::lock_guard<std::mutex> lock(studyPacketLock);
    if (samplesInPack == Block::kSamples)
        FinishPack();
    if (samplesInPack == 0)
        BeginPack();

    const double flowScale = source.GetFlowScale();
    const double pressureScale = source.GetPressureScale();
    const int i = samplesInPack;
    pack.blocks[0].samples[i] = Stored(flow / flowScale * 1000);
    pack.blocks[1].samples[i] = Stored(volume * 1000.0);
    pack.blocks[2].samples[i] = Stored(paw / pressureScale * 1000);
    pack.blocks[3].samples[i] = Stored(pes / pressureScale * 1000);
    pack.blocks[4].samples[i] = Stored(pga / pressureScale * 1000);
    // Hundredths to thousandths in integers: through 1/100 in binary, 201 would come out as 2009.
    pack.blocks[5].samples[i] = Stored(co2 * 10.0);
    if (extraBlock >= 0 && (source.LastMessageValue(kOximetryStatusId) & kOximetryPresentBit))
        pack.blocks[extraBlock].samples[i] = extra;
    ++samplesInPack;
    if (copy.Sample(file, writtenLength))
        Copied();
}

void StudyFileWriter::WritePack()
{
    if (!open)
        return;
    out.clear();
    out.push_back(pack.marker);
    PutU32(out, static_cast<uint32_t>(pack.packNumber));
    PutU32(out, static_cast<uint32_t>(pack.recordCount));
    PutU32(out, static_cast<uint32_t>(pack.totalLength));
    PutU32(out, static_cast<uint32_t>(pack.startSample));
    for (const Block& b : pack.blocks)
        PutBlock(out, b);
    if (unwritten.size() == kMaxUnwrittenPacks) {
        unwritten.pop_front();
        lostSamples += Block::kSamples;
    }
    unwritten.push_back(std::move(out));
    copy.Tick();
    continuationPace.Tick();
    Flush(kPacksPerRetry);
}

void StudyFileWriter::Trouble()
{
    if (!troubled)
        troubleName = fileName;
    troubled = true;
}

void StudyFileWriter::Look()
{
    // A nameless file can be neither removed nor cut by anyone else.
    if (!file || copy.Pending())
        return;
    switch (file->Look(writtenLength)) {
    case StudyFile::Fate::Whole:
        return;
    case StudyFile::Fate::Removed:
        copy.Removed();
        Trouble();
        status.StudyFileRemoved(fileName);
        return;
    case StudyFile::Fate::Cut:
        // Never written again: what is in it now is another program's.
        file->Close();
        file.reset();
        Trouble();
        cut = true;
        cutName = fileName;
        baseSet = false;
        tornTail = false;
        continuationPace.Reset();
        if (unwritten.empty() || !MakeContinuation())
            status.StudyFileCut(cutName, "", FirstSampleKept());
        return;
    }
}

uint64_t StudyFileWriter::FirstSampleKept() const
{
    if (baseSet)
        return base.start;
    if (!unwritten.empty())
        return U32(unwritten.front().data() + kStartSampleAt);
    return static_cast<uint64_t>(packCounter) * Block::kSamples + 1;
}

void StudyFileWriter::Flush(size_t limit)
{
    Look();
    if (!file && !(cut && !unwritten.empty() && MakeContinuation()))
        return;
    // One write per pack. After a failure the pack goes to the same place again, so the file
    // stays a run of whole packs. A removed file still takes them: they are copied with it.
    for (size_t n = 0; n < limit && !unwritten.empty(); ++n) {
        const std::vector<uint8_t>& bytes = cut ? Rebased(unwritten.front()) : unwritten.front();
        if (!file->WriteAt(writtenLength, bytes.data(), bytes.size())) {
            tornTail = true;
            Failed();
            return;
        }
        writtenLength += bytes.size();
        // Its buffer takes the next pack: while the writes go through, a pack is neither copied
        // nor allocated.
        out.swap(unwritten.front());
        unwritten.pop_front();
    }
    copy.BeginWhenDue(*file, writtenLength, fileName);
    TellWhole();
}

void StudyFileWriter::TellWhole()
{
    if (troubled && !copy.Pending() && !cut && unwritten.empty()) {
        troubled = false;
        status.StudyFileWrittenAgain(troubleName, std::exchange(lostSamples, 0), fileName);
    }
}

void StudyFileWriter::Copied()
{
    fileName = copy.Name();
    tornTail = false;
    TellWhole();
}

bool StudyFileWriter::MakeContinuation()
{
    if (file)
        return true;
    if (!continuationPace.Due())
        return false;
    std::string name;
    int error = 0;
    std::unique_ptr<StudyFile> f = WithHeader(CreateBeside(create, NameBeside(studyName, kAfterCut), name), error);
    if (!f) {
        continuationPace.Failed();
        return false;
    }
    Use(std::move(f), name);
    continuationPace.Reset();
    status.StudyFileCut(cutName, fileName, FirstSampleKept());
    return true;
}

const std::vector<uint8_t>& StudyFileWriter::Rebased(const std::vector<uint8_t>& bytes)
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
    StudyData* study = source.GetStudy();
    if (number == base.pack && start != 1 && study) {
        PutBlock(rebased, TableBlock(*study));
        SetU32(rebased.data() + kRecordCountAt, U32(bytes.data() + kRecordCountAt) + 1);
        SetU32(rebased.data() + kTotalLengthAt, static_cast<uint32_t>(rebased.size()));
    }
    return rebased;
}

void StudyFileWriter::CloseStudyFile()
{
    std::lock_guard<std::mutex> lock(studyPacketLock);
    CloseFile();
}

void StudyFileWriter::CloseFile()
{
    if (!open)
        return;
    if (samplesInPack == Block::kSamples)
        FinishPack();
    // The last chance for what was kept, for a removed file and for a cut one's continuation.
    copy.RetryNow();
    continuationPace.Reset();
    Flush(unwritten.size());
    if (copy.Finish(file, writtenLength, fileName))
        Copied();
    const bool removed = copy.Pending();
    if (!removed)
        Flush(unwritten.size());

    const uint32_t samples = static_cast<uint32_t>(source.GetProcessedSampleCount());
    const uint64_t notWritten = lostSamples + unwritten.size() * Block::kSamples;
    bool ok = true;
    if (file && !removed) {
        std::vector<uint8_t> count;
        // A continuation counts its own samples; one that holds no pack yet counts none.
        PutU32(count, !cut ? samples : baseSet ? samples - base.processed : 0);
        ok = file->WriteAt(StudyFileHeader::kSampleCountOffset, count.data(), count.size());
        if (tornTail)
            ok = file->Truncate(writtenLength) && ok;
    }
    if (file)
        ok = file->Close() && ok;
    copy.Close();
    if (cut)
        status.StudyFileClosedAfterCut(cutName, file ? fileName : std::string(), FirstSampleKept(), notWritten);
    else if (removed)
        status.StudyFileClosedIncomplete(fileName, samples, true);
    else if (troubled)
        status.StudyFileClosedIncomplete(fileName, notWritten, false);
    else if (!ok)
        Failed();

    file.reset();
    open = false;
    unwritten.clear();
    lostSamples = 0;
    troubled = false;
    cut = false;
    baseSet = false;
    tornTail = false;
    continuationPace.Reset();
}

void StudyFileWriter::Failed()
{
    if (troubled)
        return;
    Trouble();
    status.StudyFileWriteFailed(fileName);
}
