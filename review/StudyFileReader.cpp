#include "review/StudyFileReader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "acquisition/FramePipeline.h"
#include "model/MeasurementParametersTable.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudyEventComment.h"
#include "model/StudyEventMeasurement.h"
#include "model/TBreath.h"
#include "platform/Ansi.h"
#include "review/ILoadView.h"
#include "review/LoadProgress.h"
#include "review/Replayer.h"

namespace {

constexpr int kChannels = 6;
constexpr uint64_t kSampleBytes = Block::kSampleBytes;
constexpr uint64_t kOximetryBytes = 16;
constexpr uint64_t kMeasurementBytes = 4;
constexpr int kBodyWeightId = 1;
constexpr int kCommentId = 6;
constexpr uint32_t kSpO2NotValidBit = 0x08;
constexpr size_t kBufferSize = 1 << 16;
constexpr uint64_t kRecordsBetweenStopChecks = 4096;
constexpr uint64_t kBytesBetweenStopChecks = 1 << 20;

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
    // The stored count is not used: the replay counts the samples.
    header.sampleCount = 0;
    loadedSampleCount.store(0, std::memory_order_release);

    bool first = true;
    while (in.Offset() < size) {
        if (stop && stop())
            return {Result::Stopped, {}};
        const Step step = ReadPack(in, first, stop);
        if (step == Step::Invalid)
            return {Result::Invalid, kInvalidText};
        if (step == Step::Damaged)
            return {Result::Damaged, message};
        if (step == Step::Stopped)
            return {Result::Stopped, {}};
        first = false;
        ReplayPack();
        ShowProgress();
    }
    return {message.empty() ? Result::Complete : Result::Damaged, message};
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
    block.type = type;
    block.id = id;
    block.length = static_cast<int>(length);
    block.flag = h[6];

    // How many payload bytes the record's kind needs, and how many of them fill the sample array.
    uint64_t need = 0;
    uint64_t samples = 0;
    if (type == 1) {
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

void StudyFileReader::HandleComment(const int32_t* words)
{
    char text[kSampleBytes];
    for (uint64_t i = 0; i < kSampleBytes / 4; ++i) {
        const uint32_t w = static_cast<uint32_t>(words[i]);
        for (int k = 0; k < 4; ++k)
            text[4 * i + k] = static_cast<char>(w >> (8 * k));
    }
    const size_t length = strnlen(text, sizeof text);
    TBreath* last = study.GetLastBreath();
    // A comment read before the first breath has nowhere to go.
    if (length == 0 || !last)
        return;
    const std::string utf8 = AnsiToUtf8(std::string_view(text, length));
    last->AppendComment(utf8);
    study.AddEvent(std::make_unique<StudyEventComment>(utf8, static_cast<int32_t>(processData.GetSampleCount())));
}

void StudyFileReader::HandleOximetry(const uint8_t* payload)
{
    TBreath* last = study.GetLastBreath();
    if (!last)
        return;
    const bool notValid = U32(payload + 12) & kSpO2NotValidBit;
    last->SetSpO2(notValid ? std::numeric_limits<float>::quiet_NaN()
                           : static_cast<float>(static_cast<int32_t>(U32(payload + 4))));
}

void StudyFileReader::HandleMeasurement(uint64_t at, int id, const uint8_t* payload)
{
    const MeasurementParameter* parameter = study.GetParameterTable()->FindById(id);
    if (!parameter) {
        Notice(at, "a measurement of an unknown parameter (id " + std::to_string(id) + ") was skipped");
        return;
    }
    const float value = F32(payload);
    study.AddEvent(std::make_unique<StudyEventMeasurement>(static_cast<int32_t>(processData.GetSampleCount()),
                                                           parameter, value));
    if (id == kBodyWeightId)
        study.SetBodyWeight(value);
}

void StudyFileReader::ReplayPack()
{
    const double f = replayer.GetFlowScale();
    const double p = replayer.GetPressureScale();
    // Flow and pressures land on whole device counts; volume and CO2 are used as read.
    auto onCounts = [](double v, double scale) { return std::floor(v * scale + 0.5) / scale; };
    for (int j = 0; j < Block::kSamples; ++j) {
        double v[kChannels];
        for (int i = 0; i < kChannels; ++i)
            v[i] = pack.blocks[static_cast<size_t>(i)].samples[j] / 1000.0;
        replayer.ReplaySample(onCounts(v[0], f), v[1], onCounts(v[2], p), onCounts(v[3], p), onCounts(v[4], p),
                              v[5]);
    }
    // The pack's records were read at a sample count that its last sample completes.
    replayer.FinishReplay();
    UpdateLoadedSampleCount();
}

void StudyFileReader::ShowProgress() { progressText.Tell(view, GetByteCounter(), GetFileSize()); }

StudyFileReader::Step StudyFileReader::Damage(uint64_t at, const std::string& reason)
{
    message = "The study file is damaged at byte " + std::to_string(at) + ": " + reason +
              ". The samples before it were loaded.";
    return Step::Damaged;
}

void StudyFileReader::Notice(uint64_t at, const std::string& reason)
{
    if (message.empty())
        message = "The study file is damaged at byte " + std::to_string(at) + ": " + reason + ".";
}
