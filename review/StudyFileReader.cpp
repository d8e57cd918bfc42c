#include "review/StudyFileReader.h"

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#include <emmintrin.h>
#define VANT_STREAM_STORES 1
#endif

#include "acquisition/FramePipeline.h"
#include "acquisition/StudySpan.h"
#include "model/MeasurementParametersTable.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudyEventComment.h"
#include "model/StudyEventMeasurement.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "platform/Ansi.h"
#include "platform/TThread.h"
#include "review/ILoadView.h"
#include "review/LoadProgress.h"
#include "review/Replayer.h"
#include "review/StudyMemory.h"

namespace {

constexpr int kChannels = 6;
// The sample channels in the order of their places (and ids) in a pack.
constexpr const char* kChannelNames[kChannels] = {"flow", "volume", "Paw", "Pes", "Pga", "CO2"};
constexpr uint64_t kSampleBytes = Block::kSampleBytes;
constexpr uint64_t kOximetryBytes = 16;
constexpr uint64_t kMeasurementBytes = 4;
constexpr int kBodyWeightId = 1;
constexpr int kCommentId = 6;
constexpr uint32_t kSpO2NotValidBit = 0x08;
constexpr size_t kBufferSize = 1 << 16;
constexpr uint64_t kRecordsBetweenStopChecks = 4096;
constexpr uint64_t kBytesBetweenStopChecks = 1 << 20;
// Samples per hand-over, and blocks under way at once: enough to keep both threads busy.
constexpr size_t kBlockFrames = 2048;
constexpr size_t kBlocksUnderWay = 8;
// A pack adds at most its samples and the device-type announcement.
constexpr size_t kBlockCapacity = kBlockFrames + 2 * (Block::kSamples + 1);

static_assert(sizeof(ReplayFrame) % 8 == 0 && alignof(ReplayFrame) <= 16);

// Copies frames to where the other thread reads them past this thread's caches: each line then
// crosses over once, instead of coming back for every block that reuses the memory. A fence
// follows before the block is handed over.
void StreamFrames(ReplayFrame* to, const ReplayFrame* from, size_t count)
{
#ifdef VANT_STREAM_STORES
    auto* out = reinterpret_cast<long long*>(to);
    const auto* in = reinterpret_cast<const long long*>(from);
    for (size_t i = 0; i < count * sizeof(ReplayFrame) / 8; ++i)
        _mm_stream_si64(out + i, in[i]);
#else
    std::memcpy(to, from, count * sizeof(ReplayFrame));
#endif
}

void FenceStreamedFrames()
{
#ifdef VANT_STREAM_STORES
    _mm_sfence();
#endif
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

float F32(const uint8_t* p)
{
    const uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

} // namespace

// Sequential reads through a buffer; counts the bytes consumed.
class StudyFileReader::Input
{
public:
    Input(int fd_, std::atomic<uint64_t>& counter_) : fd(fd_), counter(counter_), buffer(kBufferSize) {}

    // False when the file ends first or cannot be read.
    bool Read(void* destination, uint64_t size)
    {
        auto* out = static_cast<uint8_t*>(destination);
        while (size > 0) {
            if (position == end && !Fill())
                return false;
            const uint64_t n = std::min<uint64_t>(size, end - position);
            std::memcpy(out, buffer.data() + position, n);
            Consume(n);
            out += n;
            size -= n;
        }
        return true;
    }

    // Past what is buffered, the file is sought, never read: a record may be nearly 4 GB.
    bool Skip(uint64_t size)
    {
        const uint64_t buffered = std::min<uint64_t>(size, end - position);
        Consume(buffered);
        size -= buffered;
        if (size == 0)
            return true;
        if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) ||
            ::lseek(fd, static_cast<off_t>(size), SEEK_CUR) < 0)
            return false;
        position = end = 0;
        counter.store(counter.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
        return true;
    }

    uint64_t Offset() const { return counter.load(std::memory_order_relaxed); }

private:
    bool Fill()
    {
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            position = 0;
            end = static_cast<size_t>(n);
            return true;
        }
    }

    void Consume(uint64_t n)
    {
        position += n;
        counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }

    int fd;
    std::atomic<uint64_t>& counter;
    std::vector<uint8_t> buffer;
    size_t position = 0;
    size_t end = 0;
};

// A run of packs from the reading thread: what their records do to the study, in file order, and
// their samples' frames, with where each pack ends.
struct StudyFileReader::PackRun
{
    struct Record
    {
        enum class Kind
        {
            Comment,
            Oximetry,
            Measurement,
        } kind = Kind::Comment;
        std::string text;
        float value = 0;
        bool notValid = false;
        const MeasurementParameter* parameter = nullptr;
        int id = 0;
    };
    struct PackEnd
    {
        size_t records;
        size_t frames;
        uint64_t bytes;
    };
    std::vector<Record> records;
    std::unique_ptr<ReplayFrame[]> frames{new ReplayFrame[kBlockCapacity]};
    size_t frameCount = 0;
    std::vector<PackEnd> packs;
};

// The bounded queue between the two threads: the reader waits while it is full, the parser while
// it is empty; Close marks the reader's last block. The parser takes every block, so a waiting
// reader always goes on.
class StudyFileReader::HandOver
{
public:
    // A cancelled hand-over drops the block.
    void Put(std::unique_ptr<PackRun> block)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return cancelled || blocks.size() < kBlocksUnderWay; });
        if (!cancelled)
            blocks.push_back(std::move(block));
        changed.notify_all();
    }
    // The parser gives up: the reader no longer waits and stops at its next pack.
    void Cancel()
    {
        std::lock_guard lock(mutex);
        cancelled.store(true, std::memory_order_release);
        changed.notify_all();
    }
    bool Cancelled() const { return cancelled.load(std::memory_order_acquire); }
    void Close()
    {
        std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }
    // A replayed block goes back to the reader: a load allocates its few blocks once.
    void Recycle(std::unique_ptr<PackRun> block)
    {
        block->records.clear();
        block->frameCount = 0;
        block->packs.clear();
        std::lock_guard lock(mutex);
        spare.push_back(std::move(block));
    }
    std::unique_ptr<PackRun> Fresh()
    {
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                std::unique_ptr<PackRun> b = std::move(spare.back());
                spare.pop_back();
                return b;
            }
        }
        return std::make_unique<PackRun>();
    }
    // Null once closed and empty.
    std::unique_ptr<PackRun> Take()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return closed || !blocks.empty(); });
        if (blocks.empty())
            return nullptr;
        std::unique_ptr<PackRun> b = std::move(blocks.front());
        blocks.pop_front();
        changed.notify_all();
        return b;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<PackRun>> blocks;
    std::vector<std::unique_ptr<PackRun>> spare;
    bool closed = false;
    std::atomic<bool> cancelled{false};
};

namespace {

// A helper of a load: the reading side, and the clearing of the channels' memory ahead of the
// replay.
class LoadHelperThread final : public TThread
{
public:
    LoadHelperThread(const char* name_, std::function<void()> work_) : name(name_), work(std::move(work_)) {}
    ~LoadHelperThread() override
    {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override
    {
        NameThreadForDebugging(name);
        work();
    }

private:
    const char* name;
    std::function<void()> work;
};

} // namespace

StudyFileReader::StudyFileReader(Replayer& replayer_, StudyData& study_, const ProcessData& processData_,
                                 const FramePipeline& pipeline_, ILoadView& view_)
    : replayer(replayer_), study(study_), processData(processData_), pipeline(pipeline_), view(view_)
{
    pack.blocks.resize(kChannels);
}

StudyFileHeader StudyFileReader::GetLoadedHeader() const
{
    StudyFileHeader h = header;
    h.sampleCount = GetLoadedSampleCount();
    return h;
}

void StudyFileReader::UpdateLoadedSampleCount()
{
    loadedSampleCount.store(static_cast<uint32_t>(pipeline.GetSampleCount()), std::memory_order_release);
}

StudyFileReader::Outcome StudyFileReader::ReadStudyFile(int fd, const std::function<bool()>& stop)
{
    byteCounter.store(0, std::memory_order_relaxed);
    message.clear();
    gaps.clear();
    nextStart = 1;
    reached = 0;
    storedSampleCount = 0;
    progressText.Reset();
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {Result::Invalid, kInvalidText};
    fileSize.store(static_cast<uint64_t>(st.st_size), std::memory_order_relaxed);
    const uint64_t size = static_cast<uint64_t>(st.st_size);

    Input in(fd, byteCounter);
    uint8_t h[StudyFileHeader::kSize];
    if (!in.Read(h, sizeof h) || h[0] != StudyFileHeader::kMarker)
        return {Result::Invalid, kInvalidText};
    header.marker = h[0];
    header.formatNumber = F32(h + 1);
    header.programVersion = F32(h + 5);
    header.serialNumber = F32(h + 9);
    std::memcpy(header.options, h + 13, sizeof header.options);
    // The loaded header counts the replayed samples; the stored count only tells what the file
    // is missing at its end.
    storedSampleCount = U32(h + StudyFileHeader::kSampleCountOffset);
    header.sampleCount = 0;
    loadedSampleCount.store(0, std::memory_order_release);

    // Only the reading thread asks stop; what it handed over before it stopped is replayed.
    // A failure on either side ends both: the reader always closes the hand-over, and a parser
    // that fails lets the reader go; the failure then goes on from here as before.
    // A study stopped as recorded says how long it is: its channels' memory is cleared by a helper
    // ahead of the replay, which then need not wait for the system page by page.
    const uint64_t expected = std::min<uint64_t>(storedSampleCount, StudyMemory::SamplesInStudyFile(size));
    StudySignals& signals = *study.GetLiveSignals();
    signals.Reserve(expected + 1);
    std::atomic<bool> loadEnded{false};
    LoadHelperThread prefault("clearTh", [&] {
        signals.Prefault(expected,
                         [&] { return !loadEnded.load(std::memory_order_relaxed) && !prefault.Terminated(); });
    });
    if (expected > 0)
        prefault.Start();

    HandOver handOver;
    Step read = Step::Ok;
    std::exception_ptr readFailure, replayFailure;
    replayer.BeginSplit();
    {
        LoadHelperThread reading("readTh", [&] {
            try {
                read = ReadPacks(in, size, handOver, stop);
            } catch (...) {
                readFailure = std::current_exception();
            }
            handOver.Close();
        });
        reading.Start();
        while (std::unique_ptr<PackRun> run = handOver.Take()) {
            try {
                ReplayPacks(*run);
            } catch (...) {
                replayFailure = std::current_exception();
                handOver.Cancel();
                break;
            }
            handOver.Recycle(std::move(run));
        }
        reading.WaitFor();
    }
    loadEnded.store(true, std::memory_order_relaxed);
    replayer.EndSplit();
    if (replayFailure)
        std::rethrow_exception(replayFailure);
    if (readFailure)
        std::rethrow_exception(readFailure);

    if (read == Step::Stopped)
        return {Result::Stopped, {}};
    if (read == Step::Invalid)
        return {Result::Invalid, kInvalidText};
    if (!gaps.empty())
        message += (message.empty() ? "" : "\r\n") + GapsText();
    if (read == Step::Ok && reached == 0)
        message += (message.empty() ? "" : "\r\n") + std::string(kNoSamplesText);
    if (const std::string missing = MissingEndText(); !missing.empty())
        message += (message.empty() ? "" : "\r\n") + missing;
    if (read == Step::Damaged)
        return {Result::Damaged, message};
    return {message.empty() ? Result::Complete : Result::Damaged, message};
}

// Reading thread: every pack up to the end of the file or the first damage. A damaged pack's
// records that were read before the damage still count; its samples are not replayed.
StudyFileReader::Step StudyFileReader::ReadPacks(Input& in, uint64_t size, HandOver& handOver,
                                                 const std::function<bool()>& stop)
{
    std::unique_ptr<PackRun> block = handOver.Fresh();
    const auto handOverBlock = [&] {
        if (block->packs.empty())
            return;
        FenceStreamedFrames();
        handOver.Put(std::move(block));
        block = handOver.Fresh();
    };
    // The frames of a pack are made here, in this thread's cache, and then streamed to the block.
    std::vector<ReplayFrame> staging;
    staging.reserve(Block::kSamples + 1);
    replayer.CollectInto(&staging);
    const auto endPack = [&] {
        StreamFrames(block->frames.get() + block->frameCount, staging.data(), staging.size());
        block->frameCount += staging.size();
        staging.clear();
        block->packs.push_back({block->records.size(), block->frameCount, in.Offset()});
    };
    Step step = Step::Ok;
    bool first = true;
    while (in.Offset() < size) {
        if ((stop && stop()) || handOver.Cancelled()) {
            step = Step::Stopped;
            break;
        }
        filling = block.get();
        step = ReadPack(in, first, stop);
        if (step != Step::Ok) {
            endPack();
            break;
        }
        first = false;
        reached = nextStart - 1;
        EncodePack();
        endPack();
        if (block->frameCount >= kBlockFrames)
            handOverBlock();
    }
    replayer.CollectInto(nullptr);
    filling = nullptr;
    if (step != Step::Invalid)
        handOverBlock();
    return step;
}

// Loader thread: each pack's records, then its samples through the parser and the per-frame step.
void StudyFileReader::ReplayPacks(const PackRun& block)
{
    size_t record = 0, frame = 0;
    for (const PackRun::PackEnd& end : block.packs) {
        for (; record < end.records; ++record) {
            const PackRun::Record& r = block.records[record];
            switch (r.kind) {
            case PackRun::Record::Kind::Comment:
                // A comment read before the first breath has nowhere to go.
                if (TBreath* last = study.GetLastBreath()) {
                    last->AppendComment(r.text);
                    study.AddEvent(std::make_unique<StudyEventComment>(
                        r.text, static_cast<int32_t>(processData.GetSampleCount())));
                }
                break;
            case PackRun::Record::Kind::Oximetry:
                if (TBreath* last = study.GetLastBreath())
                    last->SetSpO2(r.notValid ? std::numeric_limits<float>::quiet_NaN() : r.value);
                break;
            case PackRun::Record::Kind::Measurement:
                study.AddEvent(std::make_unique<StudyEventMeasurement>(
                    static_cast<int32_t>(processData.GetSampleCount()), r.parameter, r.value));
                if (r.id == kBodyWeightId)
                    study.SetBodyWeight(r.value);
                break;
            }
        }
        for (; frame < end.frames; ++frame)
            replayer.Feed(block.frames[frame]);
        // The pack's records were read at a sample count that its last sample completes.
        if (end.frames > 0)
            UpdateLoadedSampleCount();
        progressText.Tell(view, end.bytes, GetFileSize());
    }
}

StudyFileReader::Step StudyFileReader::ReadPack(Input& in, bool first, const std::function<bool()>& stop)
{
    const uint64_t at = in.Offset();
    const uint64_t fileLeft = GetFileSize() - at;
    uint8_t h[Pack::kHeaderSize];
    if (fileLeft < sizeof h || !in.Read(h, sizeof h))
        return Damage(at, "it ends inside a pack");
    if (h[0] != Pack::kMarker)
        return first ? Step::Invalid : Damage(at, "a pack does not begin with its marker");
    const uint64_t recordCount = U32(h + 5);
    const uint64_t totalLength = U32(h + 9);
    if (totalLength < sizeof h)
        return Damage(at, "a pack is shorter than its header");
    if (totalLength > fileLeft)
        return Damage(at, "it ends inside a pack");
    uint64_t packLeft = totalLength - sizeof h;
    if (recordCount > packLeft / Block::kHeaderSize)
        return Damage(at, "a pack counts more records than it can hold");
    if (recordCount < kChannels)
        return Damage(at, "a pack holds fewer records than its six sample channels");
    CheckStart(at, U32(h + 13));

    for (Block& b : pack.blocks)
        b = Block{};
    for (uint64_t r = 0; r < recordCount; ++r) {
        // A pack may hold millions of small records.
        if (r % kRecordsBetweenStopChecks == kRecordsBetweenStopChecks - 1 && stop && stop())
            return Step::Stopped;
        const Step step = ReadRecord(in, r, packLeft, stop);
        if (step != Step::Ok)
            return step;
    }
    if (packLeft != 0)
        return Damage(in.Offset(), "the records of a pack do not fill it");
    return Step::Ok;
}

StudyFileReader::Step StudyFileReader::ReadRecord(Input& in, uint64_t position, uint64_t& packLeft,
                                                  const std::function<bool()>& stop)
{
    const uint64_t at = in.Offset();
    uint8_t h[Block::kHeaderSize];
    if (packLeft < sizeof h)
        return Damage(at, "a record is longer than its pack");
    if (!in.Read(h, sizeof h))
        return Damage(at, "it ends inside a pack");
    packLeft -= sizeof h;
    const uint8_t type = h[0];
    const uint8_t id = h[1];
    const uint64_t length = U32(h + 2);
    if (length < Block::kHeaderSize)
        return Damage(at, "a record is shorter than its header");
    const uint64_t payload = length - Block::kHeaderSize;
    if (payload > packLeft)
        return Damage(at, "a record is longer than its pack");
    packLeft -= payload;

    Block scratch;
    Block& block = position < kChannels ? pack.blocks[position] : scratch;
    CheckPlace(at, position, type, id);
    block.type = type;
    block.id = id;
    block.length = static_cast<int>(length);
    block.flag = h[6];

    // How many payload bytes the record's kind needs, and how many of them fill the sample array.
    uint64_t need = 0;
    uint64_t samples = 0;
    // Type 1 is a sample channel or the comment; a type-1 record of another id is skipped like any
    // record of an unknown kind.
    if (type == 1 && id <= kCommentId) {
        if (payload != kSampleBytes)
            return Damage(at, "a sample record has the wrong length");
        samples = kSampleBytes;
    } else if (type == 3 || (type == 4 && id == 2)) {
        samples = std::min(payload, kSampleBytes);
    } else if (type == 4 && id == 1) {
        need = kOximetryBytes;
    } else if (type == 5 && id != 0) {
        need = kMeasurementBytes;
    }
    if (payload < need)
        return Damage(at, "a record is too short for its kind");

    uint8_t bytes[kSampleBytes];
    const uint64_t used = std::max(need, samples);
    if (!in.Read(bytes, used))
        return Damage(at, "it ends inside a pack");
    const uint64_t rest = payload - used;
    if (!in.Skip(rest))
        return Damage(at, "it ends inside a pack");
    // A record may be nearly as large as the file: the stop request is asked after a large one.
    if (rest > kBytesBetweenStopChecks && stop && stop())
        return Step::Stopped;
    for (uint64_t i = 0; i < samples / 4; ++i)
        block.samples[i] = static_cast<int32_t>(U32(bytes + 4 * i));

    if (type == 1 && id == kCommentId)
        HandleComment(block.samples);
    else if (type == 4 && id == 1)
        HandleOximetry(bytes);
    else if (type == 5 && id != 0)
        HandleMeasurement(at, id, bytes);
    return Step::Ok;
}

// A channel's place holds that channel's record, and the samples replayed there are those of the
// record at the place, whatever it is: one of another kind or id is told, with what was replayed.
void StudyFileReader::CheckPlace(uint64_t at, uint64_t position, uint8_t type, uint8_t id)
{
    const bool sampleKind = type == 1 && id <= kCommentId;
    const std::string idText = std::to_string(id);
    if (position >= kChannels) {
        // Beyond the channels' places samples are kept, never replayed.
        if (sampleKind && id < kChannels)
            Notice(at, std::string("a pack holds ") + kChannelNames[id] + " samples (type 1, id " + idText +
                           ") in its record " + std::to_string(position + 1) +
                           ", after its six sample channels; they were not replayed");
        return;
    }
    const std::string channel = kChannelNames[position];
    if ((type == 1 && id == position) || type == 3)
        return;
    if (sampleKind && id == kCommentId)
        Notice(at, "the " + channel + " record of a pack has the id 6 of the comment; its bytes were replayed as " +
                       channel + " samples");
    else if (sampleKind)
        Notice(at, "the " + channel + " record of a pack has the id " + idText + " of the " + kChannelNames[id] +
                       " samples; they were replayed as " + channel);
    else if (type == 4 && id == 2)
        Notice(at, "the " + channel + " record of a pack holds the frame's extra words (type 4, id 2); they were " +
                       "replayed as " + channel + " samples");
    else
        Notice(at, "a sample channel's record has the type " + std::to_string(type) + ", id " + idText +
                       "; its samples were replayed as 0");
}

void StudyFileReader::HandleComment(const int32_t* words)
{
    char text[kSampleBytes];
    for (uint64_t i = 0; i < kSampleBytes / 4; ++i) {
        const uint32_t w = static_cast<uint32_t>(words[i]);
        for (int k = 0; k < 4; ++k)
            text[4 * i + k] = static_cast<char>(w >> (8 * k));
    }
    const size_t length = strnlen(text, sizeof text);
    if (length == 0)
        return;
    PackRun::Record r;
    r.kind = PackRun::Record::Kind::Comment;
    r.text = AnsiToUtf8(std::string_view(text, length));
    filling->records.push_back(std::move(r));
}

void StudyFileReader::HandleOximetry(const uint8_t* payload)
{
    PackRun::Record r;
    r.kind = PackRun::Record::Kind::Oximetry;
    r.notValid = U32(payload + 12) & kSpO2NotValidBit;
    r.value = static_cast<float>(static_cast<int32_t>(U32(payload + 4)));
    filling->records.push_back(std::move(r));
}

void StudyFileReader::HandleMeasurement(uint64_t at, int id, const uint8_t* payload)
{
    const MeasurementParameter* parameter = study.GetParameterTable()->FindById(id);
    if (!parameter) {
        Notice(at, "a measurement of an unknown parameter (id " + std::to_string(id) + ") was skipped");
        return;
    }
    PackRun::Record r;
    r.kind = PackRun::Record::Kind::Measurement;
    r.parameter = parameter;
    r.value = F32(payload);
    r.id = id;
    filling->records.push_back(std::move(r));
}

void StudyFileReader::EncodePack()
{
    const double f = replayer.GetFlowScale();
    const double p = replayer.GetPressureScale();
    // Flow and pressures land on whole device counts; volume and CO2 are used as read.
    // A channel at a time, which the compiler can do several values at once.
    double v[kChannels][Block::kSamples];
    for (int i = 0; i < kChannels; ++i) {
        const int32_t* samples = pack.blocks[static_cast<size_t>(i)].samples;
        const bool onCounts = i != 1 && i != 5;
        const double scale = i == 0 ? f : p;
        for (int j = 0; j < Block::kSamples; ++j)
            v[i][j] = samples[j] / 1000.0;
        if (!onCounts)
            continue;
        // The scales of a loaded study are powers of two, whose inverse multiplies exactly.
        int exponent = 0;
        if (std::frexp(scale, &exponent) == 0.5) {
            const double inverse = 1.0 / scale;
            for (int j = 0; j < Block::kSamples; ++j)
                v[i][j] = std::floor(v[i][j] * scale + 0.5) * inverse;
        } else {
            for (int j = 0; j < Block::kSamples; ++j)
                v[i][j] = std::floor(v[i][j] * scale + 0.5) / scale;
        }
    }
    for (int j = 0; j < Block::kSamples; ++j)
        replayer.ReplaySample(v[0][j], v[1][j], v[2][j], v[3][j], v[4][j], v[5][j]);
    replayer.FinishReplay();
}

StudyFileReader::Step StudyFileReader::Damage(uint64_t at, const std::string& reason)
{
    message = "The study file is damaged at byte " + std::to_string(at) + ": " + reason +
              ". The samples before it were loaded.";
    return Step::Damaged;
}

void StudyFileReader::CheckStart(uint64_t at, uint64_t startSample)
{
    if (startSample > nextStart)
        gaps.push_back({nextStart - 1, startSample - nextStart});
    else if (startSample < nextStart)
        Notice(at, "a pack begins at sample " + std::to_string(startSample) + ", before the end of the pack ahead of it");
    nextStart = startSample + Block::kSamples;
}

std::string StudyFileReader::GapsText() const
{
    constexpr size_t kListed = 5;
    uint64_t missing = 0;
    std::string listed;
    for (size_t i = 0; i < gaps.size(); ++i) {
        missing += gaps[i].missing;
        if (i < kListed)
            listed += (i ? "; " : " ") + StudySpanText(gaps[i].missing) + " after " + StudySecondsText(gaps[i].after) +
                      " of the recording";
    }
    std::string text = "Samples never reached the study file:" + listed;
    if (gaps.size() > kListed)
        text += "; and " + std::to_string(gaps.size() - kListed) + " gaps more";
    if (gaps.size() > 1)
        text += " (" + StudySpanText(missing) + " in all)";
    return text + ". The samples after each gap follow on without it.";
}

// The header counts the samples recorded at Stop; the last pack, unless full, is never written.
std::string StudyFileReader::MissingEndText() const
{
    if (storedSampleCount < reached + Block::kSamples)
        return {};
    return StudySpanText(storedSampleCount - reached) + " at the end of the recording are not in the file.";
}

void StudyFileReader::Notice(uint64_t at, const std::string& reason)
{
    if (message.empty())
        message = "The study file is damaged at byte " + std::to_string(at) + ": " + reason + ".";
}
