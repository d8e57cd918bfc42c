#include "review/StudyFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <vector>

#include "acquisition/FramePipeline.h"
#include "model/MeasurementParametersTable.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudyEventComment.h"
#include "model/StudyEventMeasurement.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "platform/Ansi.h"
#include "platform/TFunctionThread.h"
#include "review/ILoadView.h"
#include "review/LoadProgress.h"
#include "review/PackHandOver.h"
#include "review/Replayer.h"
#include "review/StudyFileInput.h"
#include "review/StudyMemory.h"

namespace {

constexpr int kChannels = StudyFileFindings::kChannels;
constexpr int kCommentId = StudyFileFindings::kCommentId;
constexpr uint64_t kSampleBytes = Block::kSampleBytes;
constexpr uint64_t kOximetryBytes = 16;
constexpr uint64_t kMeasurementBytes = 4;
constexpr int kBodyWeightId = 1;
constexpr uint32_t kSpO2NotValidBit = 0x08;
constexpr uint64_t kRecordsBetweenStopChecks = 4096;
constexpr uint64_t kBytesBetweenStopChecks = 1 << 20;
constexpr const char* kEndsInsideAPack = "it ends inside a pack";

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

float F32(const uint8_t* p)
{
    const uint32_t v = U32(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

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
    findings.Reset(0);
    progressText.Reset();
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return {Result::Invalid, std::string("could not be read: ") + std::strerror(errno)};
    if (!S_ISREG(st.st_mode))
        return {Result::Invalid, "is not a regular file"};
    fileSize.store(static_cast<uint64_t>(st.st_size), std::memory_order_relaxed);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0)
        return {Result::Invalid, "is empty"};

    StudyFileInput in(fd, byteCounter);
    uint8_t h[StudyFileHeader::kSize];
    errno = 0;
    if (!in.Read(h, sizeof h)) {
        if (size >= sizeof h)
            return {Result::Invalid, std::string("could not be read: ") + std::strerror(errno ? errno : EIO)};
        return {Result::Invalid, "is shorter than a study header"};
    }
    if (h[0] != StudyFileHeader::kMarker)
        return {Result::Invalid, "has no study header at its start"};
    header.marker = h[0];
    header.formatNumber = F32(h + 1);
    header.programVersion = F32(h + 5);
    header.serialNumber = F32(h + 9);
    std::memcpy(header.options, h + 13, sizeof header.options);
    // The loaded header counts the replayed samples; the stored count only tells what the file
    // is missing at its end.
    const uint64_t storedSampleCount = U32(h + StudyFileHeader::kSampleCountOffset);
    findings.Reset(storedSampleCount);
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
    TFunctionThread prefault("clearTh", [&](const TFunctionThread& self) {
        signals.Prefault(expected, [&] { return !loadEnded.load(std::memory_order_relaxed) && !self.Terminated(); });
    });
    if (expected > 0)
        prefault.Start();

    PackHandOver handOver;
    Step read = Step::Ok;
    std::exception_ptr readFailure, replayFailure;
    replayer.BeginSplit();
    {
        TFunctionThread reading("readTh", [&](const TFunctionThread&) {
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
        return {Result::Invalid, "holds no pack after its study header"};
    const std::string message = findings.Text(read == Step::Ok);
    if (read == Step::Damaged)
        return {Result::Damaged, message};
    return {message.empty() ? Result::Complete : Result::Damaged, message};
}

// Reading thread: every pack up to the end of the file or the first damage. A damaged pack's
// records that were read before the damage still count; its samples are not replayed.
StudyFileReader::Step StudyFileReader::ReadPacks(StudyFileInput& in, uint64_t size, PackHandOver& handOver,
                                                 const std::function<bool()>& stop)
{
    std::unique_ptr<PackRun> run = handOver.Fresh();
    // The frames of a pack are made here, in this thread's cache, and then streamed to the run.
    std::vector<ReplayFrame> staging;
    staging.reserve(Block::kSamples + 1);
    replayer.CollectInto(&staging);
    Step step = Step::Ok;
    bool first = true;
    while (in.Offset() < size) {
        if ((stop && stop()) || handOver.Cancelled()) {
            step = Step::Stopped;
            break;
        }
        filling = run.get();
        step = ReadPack(in, first, stop);
        if (step != Step::Ok) {
            run->EndPack(staging, in.Offset());
            break;
        }
        first = false;
        findings.PackRead();
        EncodePack();
        run->EndPack(staging, in.Offset());
        if (run->Full()) {
            handOver.Put(std::move(run));
            run = handOver.Fresh();
        }
    }
    replayer.CollectInto(nullptr);
    filling = nullptr;
    if (step != Step::Invalid)
        handOver.Put(std::move(run));
    return step;
}

// Loader thread: each pack's records, then its samples through the parser and the per-frame step.
void StudyFileReader::ReplayPacks(const PackRun& run)
{
    size_t record = 0, frame = 0;
    for (const PackRun::PackEnd& end : run.packs) {
        for (; record < end.records; ++record) {
            const PackRun::Record& r = run.records[record];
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
            replayer.Feed(run.frames[frame]);
        // The pack's records were read at a sample count that its last sample completes.
        if (end.frames > 0)
            UpdateLoadedSampleCount();
        progressText.Tell(view, end.bytes, GetFileSize());
    }
}

StudyFileReader::Step StudyFileReader::ReadPack(StudyFileInput& in, bool first, const std::function<bool()>& stop)
{
    const uint64_t at = in.Offset();
    const uint64_t fileLeft = GetFileSize() - at;
    uint8_t h[Pack::kHeaderSize];
    if (fileLeft < sizeof h || !in.Read(h, sizeof h))
        return Damage(at, kEndsInsideAPack);
    if (h[0] != Pack::kMarker)
        return first ? Step::Invalid : Damage(at, "a pack does not begin with its marker");
    const uint64_t recordCount = U32(h + 5);
    const uint64_t totalLength = U32(h + 9);
    if (totalLength < sizeof h)
        return Damage(at, "a pack is shorter than its header");
    // A length past the end of the file: either the file ends inside the pack, or the length is
    // wrong and the records end before the file does. The records, read up to the end, tell which.
    const bool overruns = totalLength > fileLeft;
    uint64_t packLeft = std::min(totalLength, fileLeft) - sizeof h;
    if (recordCount > packLeft / Block::kHeaderSize)
        return Damage(at, overruns ? kEndsInsideAPack : "a pack counts more records than it can hold");
    if (recordCount < kChannels)
        return Damage(at, "a pack holds fewer records than its six sample channels");
    findings.CheckStart(at, U32(h + 13));

    for (Block& b : pack.blocks)
        b = Block{};
    for (uint64_t r = 0; r < recordCount; ++r) {
        // A pack may hold millions of small records.
        if (r % kRecordsBetweenStopChecks == kRecordsBetweenStopChecks - 1 && stop && stop())
            return Step::Stopped;
        const Step step = ReadRecord(in, r, packLeft, overruns, stop);
        if (step != Step::Ok)
            return step;
    }
    if (overruns)
        return Damage(at, "a pack says it is " + std::to_string(totalLength) + " bytes long, while the file ends " +
                              std::to_string(fileLeft) + " bytes after its start and its records end after " +
                              std::to_string(in.Offset() - at) + " bytes");
    if (packLeft != 0)
        return Damage(in.Offset(), "the records of a pack do not fill it");
    return Step::Ok;
}

StudyFileReader::Step StudyFileReader::ReadRecord(StudyFileInput& in, uint64_t position, uint64_t& packLeft,
                                                  bool packOverruns, const std::function<bool()>& stop)
{
    const uint64_t at = in.Offset();
    // Past the end of a pack that runs past the end of the file, the file has ended.
    const char* const longerThanItsPack = packOverruns ? kEndsInsideAPack : "a record is longer than its pack";
    uint8_t h[Block::kHeaderSize];
    if (packLeft < sizeof h)
        return Damage(at, longerThanItsPack);
    if (!in.Read(h, sizeof h))
        return Damage(at, kEndsInsideAPack);
    packLeft -= sizeof h;
    const uint8_t type = h[0];
    const uint8_t id = h[1];
    const uint64_t length = U32(h + 2);
    if (length < Block::kHeaderSize)
        return Damage(at, "a record is shorter than its header");
    const uint64_t payload = length - Block::kHeaderSize;
    if (payload > packLeft)
        return Damage(at, longerThanItsPack);
    packLeft -= payload;

    Block scratch;
    Block& block = position < kChannels ? pack.blocks[position] : scratch;
    findings.CheckPlace(at, position, type, id);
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
        return Damage(at, kEndsInsideAPack);
    const uint64_t rest = payload - used;
    if (!in.Skip(rest))
        return Damage(at, kEndsInsideAPack);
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
        findings.Notice(at, "a measurement of an unknown parameter (id " + std::to_string(id) + ") was skipped");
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
    findings.Damage(at, reason);
    return Step::Damaged;
}
