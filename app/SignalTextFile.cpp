#include "app/SignalTextFile.h"

#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TDataBuffer.h"
#include "platform/Ansi.h"
#include "platform/FormatValue.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kFlushSize = 64 * 1024;
constexpr int kTimeDecimals = 8;
constexpr int kTimeSignificantDigits = 10;
constexpr int kChannelDecimals = 1;
constexpr double kCo2Factor = 100.0; // the CO2 channel holds 100 x the value

std::string ChannelText(double value) { return FormatValue(static_cast<float>(value), kChannelDecimals); }

std::string IntegerText(long long value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The first index that holds a sample: data[0] is a sample only once the older half was dropped,
// and right after a reset it is not.
uint32_t OldestStored(const TDataBuffer& buffer, const StudySignals& signals)
{
    const uint32_t offset = buffer.Offset();
    return offset == static_cast<uint32_t>(signals.GetStartOffset()) ? offset + 1 : offset;
}

// GetAt never yields the newest sample, which is stored all the same.
int StoredAt(const TDataBuffer& buffer, uint32_t index)
{
    return index == buffer.GetCount() ? buffer.GetLast() : buffer.GetAt(index);
}

} // namespace

SignalTextFile::~SignalTextFile() { CloseSignalFile(); }

void SignalTextFile::SetScales(double flowCountsPerUnit, double pressureCountsPerUnit)
{
    flowScale = flowCountsPerUnit;
    pressureScale = pressureCountsPerUnit;
}

std::string SignalTextFile::HeaderText()
{
    return "Vantoria - Vantrel acquisition system - review\r\n"
           "Signal file\r\n"
           "Serial Number:\t-\r\n"
           "SW version:\t1.38b\tFile version:\t1.15\r\n"
           "Sampling rate:\t" + IntegerText(256) + " Hz\r\n"
           "Time\tFlow\tVolume\tPaw\tPes\tPtpulm\tPga\tPtdiaf\tCO2\t\r\n"
           "Sec\tl/min\tml\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tmmHg\t\r\n";
}

std::string SignalTextFile::TimeText(uint32_t sampleIndex)
{
    // index / 256 has at most 8 decimals, so whole seconds and 10^-8 units are exact.
    uint32_t seconds = sampleIndex / 256;
    uint32_t fraction = sampleIndex % 256 * 390625; // 10^8 / 256
    const int integerDigits = static_cast<int>(IntegerText(seconds).size());
    const int excess = integerDigits + kTimeDecimals - kTimeSignificantDigits;
    if (seconds > 0 && excess > 0) {
        uint32_t unit = 1;
        for (int i = 0; i < excess; ++i)
            unit *= 10;
        const uint32_t rest = fraction % unit;
        fraction -= rest;
        if (rest * 2 >= unit)
            fraction += unit; // half away from zero, as every value text of the program
        if (fraction == 100000000) {
            fraction = 0;
            ++seconds;
        }
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u%c%08u", static_cast<unsigned>(seconds), DecimalSeparator(),
                  static_cast<unsigned>(fraction));
    return buffer;
}

bool SignalTextFile::CreateSignalFile(const std::string& fileName)
{
    CloseSignalFile();
    // Not blocking: a pipe without a reader fails here instead of hanging the window.
    const int f = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (f < 0)
        return false;
    struct stat st{};
    // Lock before truncating, so a file that another writer holds is left intact.
    const bool ok = ::fstat(f, &st) == 0 && !S_ISFIFO(st.st_mode) && ::flock(f, LOCK_EX | LOCK_NB) == 0 &&
                    (!S_ISREG(st.st_mode) || ::ftruncate(f, 0) == 0) &&
                    ::fcntl(f, F_SETFL, ::fcntl(f, F_GETFL) & ~O_NONBLOCK) == 0;
    if (!ok) {
        ::close(f);
        return false;
    }
    fd = f;
    failed = false;
    pending.clear();
    return true;
}

bool SignalTextFile::Flush()
{
    size_t done = 0;
    while (!failed && done < pending.size()) {
        const ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failed = true;
        else
            done += static_cast<size_t>(n);
    }
    pending.clear();
    return !failed;
}

bool SignalTextFile::Append(const std::string& text)
{
    if (!IsOpen() || failed)
        return false;
    pending += Utf8ToAnsi(text);
    return pending.size() < kFlushSize || Flush();
}

bool SignalTextFile::WriteSignalFileHeader() { return Append(HeaderText()); }

bool SignalTextFile::WriteSignalLine(int flow, int volume, int paw, int pes, int ptransp, int pga, int pdi,
                                     int co2)
{
    if (!IsOpen() || failed)
        return false;
    std::string line = TimeText(sampleCounter);
    line += '\t';
    const std::string fields[] = {
        ChannelText(flow / flowScale),
        IntegerText(volume),
        ChannelText(paw / pressureScale),
        ChannelText(pes / pressureScale),
        ChannelText(ptransp / pressureScale),
        ChannelText(pga / pressureScale),
        ChannelText(pdi / pressureScale),
        ChannelText(co2 / kCo2Factor),
    };
    for (const std::string& field : fields) {
        line += field;
        line += '\t';
    }
    line += "\r\n";
    return Append(line);
}

bool SignalTextFile::CloseSignalFile()
{
    if (!IsOpen())
        return false;
    Flush();
    struct stat st{};
    // Written data that the disk then refuses shows only in fsync or close.
    if (!failed && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd) != 0)
        failed = true;
    if (::close(fd) != 0)
        failed = true;
    fd = -1;
    return !failed;
}

SignalTextFile::Outcome SignalTextFile::WriteSignalFile(const std::string& fileName, const StudyData& study,
                                                        double pressureCountsPerUnit)
{
    if (!CreateSignalFile(fileName))
        return Outcome::NotCreated;
    WriteSignalFileHeader();
    SetScales(kLoadedStudyScale, pressureCountsPerUnit);

    StudySignals& shown = *study.GetShownSignals();
    const TDataBuffer& flow = *shown.GetFlowBuffer();
    const TDataBuffer& volume = *shown.GetVolumeBuffer();
    const TDataBuffer& paw = *shown.GetPawBuffer();
    const TDataBuffer& pes = *shown.GetPesBuffer();
    const TDataBuffer& ptransp = *shown.GetPtranspBuffer();
    const TDataBuffer& pga = *shown.GetPgaBuffer();
    const TDataBuffer& pdi = *shown.GetPdiBuffer();
    const TDataBuffer& co2 = *shown.GetCO2Buffer();

    // Only stored samples get a line: none for an empty study, none for the dropped older half.
    if (flow.RawCount() > 0) {
        const uint32_t newest = flow.GetCount();
        const uint32_t oldest = OldestStored(flow, shown);
        // 64-bit, so a newest index at the top of the range still ends the loop.
        for (uint64_t index = oldest > kFirstSample ? oldest : kFirstSample; index <= newest && !failed; ++index) {
            const auto i = static_cast<uint32_t>(index);
            sampleCounter = i;
            WriteSignalLine(StoredAt(flow, i), StoredAt(volume, i), StoredAt(paw, i), StoredAt(pes, i),
                            StoredAt(ptransp, i), StoredAt(pga, i), StoredAt(pdi, i), StoredAt(co2, i));
        }
    }
    return CloseSignalFile() ? Outcome::Written : Outcome::WriteFailed;
}
