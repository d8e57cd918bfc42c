/*
 * Turns the samples of a recording into packs of records and writes them on a file thread of their
 * own. The caller's methods hold studyPacketLock while they fill a Pack one sample at a time. Full
 * packs, a study's Begin and its Close go as Items into a queue under queueLock. Run takes them in
 * order and hands them to the current StudyFileStore; a study that is still held after its close
 * stays in held and is ticked while the queue is idle. A watch thread compares the age of the
 * oldest unwritten item with stallAfter and tells status when the disk does not answer.
 * WriteStudyHeader must come before samples, and CloseStudyFile ends the study.
 */
#include "acquisition/StudyFileWriter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "Version.h"
#include "acquisition/PackBytes.h"
#include "acquisition/PosixStudyFile.h"
#include "acquisition/StudyFileBeside.h"
#include "acquisition/StudyFileHeader.h"
#include "model/MeasurementParametersTable.h"
#include "model/StudyData.h"
#include "model/StudyEventMeasurement.h"
#include "platform/Ansi.h"
#include "platform/TFunctionThread.h"

using namespace PackBytes;

namespace {

constexpr int kCommentChars = 127;
constexpr int kOximetryStatusId = 33;
constexpr int kOximetryPresentBit = 0x80;

// Stores the float's bit pattern through PutU32, so it has PutU32's byte order.
void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    PutU32(out, v);
}

// Truncates toward zero; what an i32 cannot hold is held at its limits (NaN gives 0).
int32_t Stored(double v)
{
    // Only NaN compares unequal to itself.
    if (!(v == v))
        return 0;
    // The comparisons are made in double, so the cast below only sees values in range: 3e9 gives
    // INT32_MAX, and -2.7 gives -2.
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

// The length counts the 7-byte header with the payload: a 16-byte payload makes 23.
Block PayloadBlock(uint8_t type, uint8_t id, std::vector<uint8_t> payload)
{
    Block b;
    b.type = type;
    b.id = id;
    b.length = Block::kHeaderSize + static_cast<int>(payload.size());
    b.payload = std::move(payload);
    return b;
}

// One record: its 7-byte header, then the payload its type carries.
void WriteBlock(std::vector<uint8_t>& out, const Block& b)
{
    // The header is type, id, the u32 length and flag, seven bytes in all.
    out.push_back(b.type);
    out.push_back(b.id);
    PutU32(out, static_cast<uint32_t>(b.length));
    out.push_back(b.flag);
    // Type 4 with id 2 carries samples, so it must be matched here before the type 4 payload
    // branch below takes it.
    if (b.type == 1 || b.type == 3 || (b.type == 4 && b.id == 2)) {
        // Type 3 carries only the first length - 7 bytes of its sample array.
        const size_t start = out.size();
        for (int32_t v : b.samples)
            PutU32(out, static_cast<uint32_t>(v));
        // Keeps length - 7 bytes, clamped to between 0 and kSampleBytes.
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

int SecondsSince(std::chrono::steady_clock::time_point since)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since).count());
}

} // namespace

// A null creator falls back to PosixStudyFile::Create. Both threads start at once: Run waits on
// queueWake and Watch on watchWake.
StudyFileWriter::StudyFileWriter(Source& source_, Status& status_, FileCreator create_, Timing timing_)
    : source(source_), status(status_), create(create_ ? std::move(create_) : FileCreator(PosixStudyFile::Create)),
      timing(timing_)
{
    fileThread = std::make_unique<TFunctionThread>("studyFile", [this](const TFunctionThread&) { Run(); });
    watchThread = std::make_unique<TFunctionThread>("studyFileWatch", [this](const TFunctionThread&) { Watch(); });
    fileThread->Start();
    watchThread->Start();
}

// Run leaves its loop only when the queue is empty and stopping is set, so the items queued before
// this are still handled. The watch thread is stopped after the file thread.
StudyFileWriter::~StudyFileWriter()
{
    {
        std::lock_guard<std::mutex> lock(queueLock);
        stopping = true;
    }
    queueWake.notify_all();
    fileThread.reset();
    {
        std::lock_guard<std::mutex> lock(watchLock);
        watchStop = true;
    }
    watchWake.notify_all();
    watchThread.reset();
}

std::vector<uint8_t> StudyFileWriter::HeaderBytes() const
{
    // The layout is the marker (1 byte), three floats (12), an options byte and 29 zero bytes,
    // which brings it to 43, kSampleCountOffset, and then the u32 count for 47 bytes in all.
    std::vector<uint8_t> h;
    h.push_back(StudyFileHeader::kMarker);
    PutF32(h, StudyFileHeader::kFormatNumber);
    // Version 2.3 gives 2 * 65536 + 3 = 131075, held as a float.
    PutF32(h, static_cast<float>(VANT_VERSION_MAJOR * 65536 + VANT_VERSION_MINOR));
    PutF32(h, 0.0f); // serial-number field: not used by any reader
    h.push_back(source.IsCapnographOpen() ? 1 : 0);
    h.resize(h.size() + 29, 0);
    PutU32(h, 0); // sample count, written at the close
    return h;
}

std::vector<uint8_t> StudyFileWriter::TableRecord() const
{
    // This is empty when there is no study, and then a continuation's first pack gets no table.
    std::vector<uint8_t> record;
    if (StudyData* study = source.GetStudy())
        WriteBlock(record, TableBlock(*study));
    return record;
}

bool StudyFileWriter::WriteStudyHeader(const std::string& name, const std::string& /*patientName*/, int* error)
{
    // Closes any open study first, so its Close is queued before the new Begin. The file is
    // created and its header written here, on the caller's thread, so a failure comes back at once
    // with its error number; the store itself is built on the file thread.
    std::lock_guard<std::mutex> lock(studyPacketLock);
    CloseLocked();
    auto begin = std::make_unique<StudyFileStore::Begin>();
    begin->header = HeaderBytes();
    int e = 0;
    std::string made;
    // makeFolder is false: the folder must already exist.
    std::unique_ptr<StudyFile> f = WithStudyHeader(CreateBeside(create, name, false, made, e), begin->header, e);
    if (!f) {
        if (error)
            *error = e;
        return false;
    }
    begin->file = std::move(f);
    begin->name = made;
    begin->tableRecord = TableRecord();
    Item item;
    item.kind = Item::Kind::Begin;
    item.begin = std::move(begin);
    // Kept so that Handle can tell whether the study went beside the wanted name.
    item.wantedName = name;
    HandOver(std::move(item));
    open = true;
    return true;
}

// Pack numbers start again from 0 for the next study.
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

// Texts pile up, each after a space, until the next BeginPack takes them.
void StudyFileWriter::AppendStudyComment(const std::string& text)
{
    std::lock_guard<std::mutex> lock(commentLock);
    comment += ' ';
    comment += text;
}

// Runs under studyPacketLock for a pack's first sample. Blocks 0 to 5 are the six sample records
// that AddSampleToPack fills at the same indexes. startSample is read from the source at this
// moment.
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
        // The swap empties comment, so each text goes into one pack only.
        text.swap(comment);
    }
    text = Utf8ToAnsi(text);
    // Cut after the conversion, in bytes; the rest of the array stays zero.
    if (text.size() > kCommentChars)
        text.resize(kCommentChars);
    uint8_t bytes[Block::kSampleBytes] = {};
    std::memcpy(bytes, text.data(), text.size());
    const uint32_t processed = static_cast<uint32_t>(source.GetProcessedSampleCount());
    SetU32(bytes + kCommentCountByte, processed);
    Block commentBlock = SampleBlock(1, 6);
    // The byte array travels as the record's sample values, four bytes to each.
    for (int i = 0; i < Block::kSamples; ++i)
        commentBlock.samples[i] = static_cast<int32_t>(U32(bytes + 4 * i));
    pack.blocks.push_back(commentBlock);

    extraBlock = -1;
    // The two extra records are added only while the status value has the present bit. Their
    // values are the source's last values for those ids.
    if (source.LastMessageValue(kOximetryStatusId) & kOximetryPresentBit) {
        std::vector<uint8_t> oximetry;
        for (int id : {31, 30, 32, 33})
            PutU32(oximetry, static_cast<uint32_t>(source.LastMessageValue(id)));
        pack.blocks.push_back(PayloadBlock(4, 1, std::move(oximetry)));
        // The index the sample record pushed next will have.
        extraBlock = static_cast<int>(pack.blocks.size());
        pack.blocks.push_back(SampleBlock(4, 2));
    }

    StudyData* study = source.GetStudy();
    if (!study)
        return;
    // A pack that starts at sample 1 carries the parameter table and takes no event. Every later
    // pack takes at most one event, and only a measurement gives a record.
    if (pack.startSample == 1) {
        pack.blocks.push_back(TableBlock(*study));
    } else if (std::unique_ptr<StudyEvent> event = study->TakeLastEvent()) {
        // One event per pack, the newest first; only measurements are recorded.
        if (const auto* m = dynamic_cast<const StudyEventMeasurement*>(event.get())) {
            std::vector<uint8_t> value;
            PutF32(value, m->GetValue());
            // The record id is the parameter id's low byte, and the payload is the 4-byte float
            // value.
            pack.blocks.push_back(PayloadBlock(5, static_cast<uint8_t>(m->GetParameterId() & 0xFF), std::move(value)));
        }
    }
}

void StudyFileWriter::FinishPack()
{
    // packNumber was set in BeginPack, so this counter only numbers the next pack.
    ++packCounter;
    pack.recordCount = static_cast<int>(pack.blocks.size());
    // The pack header plus every record's own length.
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
    // A full pack is finished only when the next sample arrives or at the close, not on the sample
    // that fills it.
    if (samplesInPack == Block::kSamples)
        FinishPack();
    if (samplesInPack == 0)
        BeginPack();

    const double flowScale = source.GetFlowScale();
    const double pressureScale = source.GetPressureScale();
    const int i = samplesInPack;
    // The values are stored in thousandths: flow 500 at scale 100 gives 5.0 and so 5000.
    pack.blocks[0].samples[i] = Stored(flow / flowScale * 1000);
    pack.blocks[1].samples[i] = Stored(volume * 1000.0);
    pack.blocks[2].samples[i] = Stored(paw / pressureScale * 1000);
    pack.blocks[3].samples[i] = Stored(pes / pressureScale * 1000);
    pack.blocks[4].samples[i] = Stored(pga / pressureScale * 1000);
    // Hundredths to thousandths in integers: through 1/100 in binary, 201 would come out as 2009.
    pack.blocks[5].samples[i] = Stored(co2 * 10.0);
    // Checked again for each sample: once the bit is gone, that slot is left as it was.
    if (extraBlock >= 0 && (source.LastMessageValue(kOximetryStatusId) & kOximetryPresentBit))
        pack.blocks[extraBlock].samples[i] = extra;
    ++samplesInPack;
}

void StudyFileWriter::WritePack()
{
    // A pack with no study open is dropped.
    if (!open)
        return;
    Item item;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        // Reuses a buffer the file thread gave back, so a pack seldom needs a new allocation.
        if (!spares.empty()) {
            item.bytes = std::move(spares.back());
            spares.pop_back();
        }
    }
    std::vector<uint8_t>& out = item.bytes;
    out.clear();
    out.push_back(pack.marker);
    PutU32(out, static_cast<uint32_t>(pack.packNumber));
    PutU32(out, static_cast<uint32_t>(pack.recordCount));
    PutU32(out, static_cast<uint32_t>(pack.totalLength));
    PutU32(out, static_cast<uint32_t>(pack.startSample));
    for (const Block& b : pack.blocks)
        WriteBlock(out, b);
    HandOver(std::move(item));
}

void StudyFileWriter::HandOver(Item item)
{
    // The time the watch measures a stall from.
    item.handedAt = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(queueLock);
        if (item.kind == Item::Kind::Pack) {
            // At most kMaxHeldPacks packs wait. The oldest is dropped, while Begin and Close items
            // are always kept. heldAtMost is the peak since the end of the last wait was told.
            if (queuedPacks == kMaxHeldPacks)
                GiveUpOldestPack();
            ++queuedPacks;
            heldAtMost = std::max(heldAtMost, queuedPacks);
        }
        queue.push_back(std::move(item));
    }
    queueWake.notify_one();
}

void StudyFileWriter::GiveUpOldestPack()
{
    // The study gets a gap where it was: the packs carry their numbers and start samples.
    const auto oldest = std::find_if(queue.begin(), queue.end(), [](const Item& i) { return i.kind == Item::Kind::Pack; });
    // Runs under queueLock. givenUp counts samples, kSamples for each pack dropped.
    if (oldest == queue.end())
        return;
    --queuedPacks;
    givenUp += Block::kSamples;
    queue.erase(oldest);
}

void StudyFileWriter::CloseStudyFile()
{
    std::lock_guard<std::mutex> lock(studyPacketLock);
    CloseLocked();
}

void StudyFileWriter::CloseLocked()
{
    if (!open)
        return;
    // Only a full pack is finished here; a pack with fewer samples goes no further.
    if (samplesInPack == Block::kSamples)
        FinishPack();
    Item item;
    item.kind = Item::Kind::Close;
    // The store writes this count into the header.
    item.number = static_cast<uint32_t>(source.GetProcessedSampleCount());
    HandOver(std::move(item));
    open = false;
}

bool StudyFileWriter::IsWriting() const
{
    std::lock_guard<std::mutex> lock(queueLock);
    // Also true while held studies wait for disk room, which WaitWritten does not wait for.
    return !queue.empty() || busy || !heldStudies.empty();
}

StudyFileWriter::Backlog StudyFileWriter::WhatIsHeld() const
{
    Backlog b;
    // Takes watchLock before queueLock, in the same order as Watch and TellAnswered.
    std::lock_guard<std::mutex> watch(watchLock);
    if (stallTold)
        b.notAnswering = stallName;
    std::lock_guard<std::mutex> lock(queueLock);
    b.writing = !queue.empty() || busy;
    b.heldPacks = queuedPacks;
    if (!heldStudies.empty()) {
        b.heldStudy = heldStudies.front().first;
        b.roomNeeded = heldStudies.front().second;
    }
    return b;
}

void StudyFileWriter::WaitWritten()
{
    std::unique_lock<std::mutex> lock(queueLock);
    queueDone.wait(lock, [this] { return queue.empty() && !busy; });
}

void StudyFileWriter::Run()
{
    // Each item is handled with queueLock released, so a slow disk does not block HandOver.
    std::unique_lock<std::mutex> lock(queueLock);
    for (;;) {
        if (queue.empty()) {
            if (stopping)
                break;
            const auto woken = [this] { return stopping || !queue.empty(); };
            // Without held studies it sleeps until woken. Otherwise a wait_for that times out with
            // nothing queued ticks the held ones.
            if (held.empty()) {
                queueWake.wait(lock, woken);
            } else if (!queueWake.wait_for(lock, timing.heldTick, woken)) {
                lock.unlock();
                TickHeld();
                lock.lock();
            }
            continue;
        }
        Item item = std::move(queue.front());
        queue.pop_front();
        if (item.kind == Item::Kind::Pack)
            --queuedPacks;
        busy = true;
        busySince = item.handedAt;
        lock.unlock();

        Handle(item);

        lock.lock();
        // Copied under queueLock for Watch and TellAnswered, because the store's name changes
        // after a cut or a copy.
        if (current)
            fileName = current->FileName();
        // At most 8 buffers are kept for WritePack.
        if (item.kind == Item::Kind::Pack && spares.size() < 8 && item.bytes.capacity() > 0)
            spares.push_back(std::move(item.bytes));
        if (queue.empty()) {
            // Still busy: whoever waits for the writing sees the end of the wait told first.
            lock.unlock();
            TellAnswered();
            lock.lock();
        }
        busy = false;
        if (queue.empty())
            queueDone.notify_all();
    }
}

void StudyFileWriter::Handle(Item& item)
{
    switch (item.kind) {
    case Item::Kind::Begin:
        // A pack or a close with no current store is dropped.
        current = std::make_unique<StudyFileStore>(status, create, std::move(*item.begin));
        status.StudyFileCreated(current->FileName(),
                                current->FileName() == item.wantedName ? std::string() : item.wantedName);
        return;
    case Item::Kind::Pack:
        if (current)
            current->Pack(item.bytes);
        return;
    case Item::Kind::Close:
        if (!current)
            return;
        // True means the study is held. heldStudies mirrors held entry for entry, under queueLock
        // so that WhatIsHeld can read it.
        if (current->Close(static_cast<uint32_t>(item.number))) {
            std::lock_guard<std::mutex> lock(queueLock);
            heldStudies.emplace_back(current->FileName(), current->RoomNeeded());
            held.push_back(std::move(current));
        }
        current.reset();
        return;
    }
}

void StudyFileWriter::TickHeld()
{
    // held is touched only on the file thread. A study is erased from both lists at the same
    // index, which keeps them parallel.
    for (size_t i = 0; i < held.size();) {
        if (!held[i]->Tick()) {
            ++i;
            continue;
        }
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        std::lock_guard<std::mutex> lock(queueLock);
        heldStudies.erase(heldStudies.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (held.empty())
        queueDone.notify_all();
}

void StudyFileWriter::TellAnswered()
{
    std::lock_guard<std::mutex> watch(watchLock);
    size_t heldPacks;
    uint64_t lost;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        // The peak and the samples given up since the last end are taken and reset together.
        heldPacks = std::exchange(heldAtMost, 0);
        lost = givenUp - std::exchange(givenUpWhenWritten, givenUp);
        // This way an AnswersAgain always follows a NotAnswering.
        if (!stallTold && lost > 0) {
            // Given up before the watch saw the wait: told all the same.
            stallTold = true;
            stallName = fileName;
            stallSince = std::chrono::steady_clock::now();
            status.StudyFileNotAnswering(stallName, 0);
        }
    }
    if (!stallTold)
        return;
    stallTold = false;
    status.StudyFileAnswersAgain(stallName, SecondsSince(stallSince), heldPacks * Block::kSamples, lost);
}

void StudyFileWriter::Watch()
{
    // Wakes every watchEvery and tells a stall once, until TellAnswered clears stallTold.
    std::unique_lock<std::mutex> lock(watchLock);
    while (!watchStop) {
        watchWake.wait_for(lock, timing.watchEvery);
        if (stallTold)
            continue;
        {
            std::lock_guard<std::mutex> queued(queueLock);
            // The oldest of what was handed over and is not written yet.
            const bool waiting = busy || !queue.empty();
            if (!waiting)
                continue;
            const auto oldest = busy ? busySince : queue.front().handedAt;
            // With stallAfter 5 s, an item handed over 3 s ago and nothing given up, it keeps
            // waiting; any pack given up tells the stall at once.
            if (std::chrono::steady_clock::now() - oldest < timing.stallAfter && givenUp == givenUpWhenWritten)
                continue;
            stallTold = true;
            stallSince = oldest;
            stallName = fileName;
        }
        // Under the watch's lock: the end of the wait is told after this.
        status.StudyFileNotAnswering(stallName, SecondsSince(stallSince));
    }
}
