/*
 * Writes the shown study's eight channels as a tab-separated text file. WriteSignalFile creates
 * the file, writes the header, sets the scales, writes one line for each stored sample and closes
 * the file. Each line divides device counts by the flow or pressure scale; volume is written as a
 * whole number and CO2 is divided by 100. Each line takes its time from sampleCounter, so a caller
 * driving WriteSignalLine directly must set the counter first.
 */
#include "app/SignalTextFile.h"

#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TDataBuffer.h"
#include "platform/FormatValue.h"

#include <charconv>

namespace {

constexpr int kTimeDecimals = 8;
constexpr int kChannelDecimals = 1;
constexpr double kCo2Factor = 100.0; // the CO2 channel holds 100 x the value

// Narrows to float before formatting with kChannelDecimals decimals; for example, 160 flow counts
// over a scale of 16 give 10.0.
std::string ChannelText(double value) { return FormatValue(static_cast<float>(value), kChannelDecimals); }

std::string IntegerText(long long value)
{
    // 24 bytes hold the 20 characters of the most negative long long, so to_chars cannot run out
    // of room.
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
    // The loop's last index equals GetCount, so that index reads GetLast instead of GetAt.
    return index == buffer.GetCount() ? buffer.GetLast() : buffer.GetAt(index);
}

} // namespace

void SignalTextFile::SetScales(double flowCountsPerUnit, double pressureCountsPerUnit)
{
    flowScale = flowCountsPerUnit;
    pressureScale = pressureCountsPerUnit;
}

std::string SignalTextFile::HeaderText()
{
    // Every line ends in CR LF. The column and unit lines end in a TAB like the data lines, so
    // each has nine fields to match the time and eight channel values.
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
    return TextFileWriter::SampleTimeText(sampleIndex, kTimeDecimals);
}

bool SignalTextFile::CreateSignalFile(const std::string& fileName) { return file.Create(fileName); }

bool SignalTextFile::WriteSignalFileHeader() { return file.Write(HeaderText()); }

bool SignalTextFile::WriteSignalLine(int flow, int volume, int paw, int pes, int ptransp, int pga, int pdi,
                                     int co2)
{
    // Checked before the line is built, so after a failed write no further text is formatted.
    if (!file.IsOpen() || file.HasFailed())
        return false;
    // Example: a counter of 5 gives the time of 5 / 256 s.
    std::string line = TimeText(sampleCounter);
    line += '\t';
    // Volume is written as its raw integer; every other channel is divided by its scale.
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
    return file.Write(line);
}

bool SignalTextFile::CloseSignalFile() { return file.Close(); }

const char* SignalTextFile::FailureMessage(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Written:
        break;
    case Outcome::NotCreated:
        return kNotCreatedMessage;
    case Outcome::WriteFailed:
        return kWriteFailedMessage;
    }
    // Reached for Written and for any value outside the enumerators.
    return nullptr;
}

SignalTextFile::Outcome SignalTextFile::WriteSignalFile(const std::string& fileName, const StudyData& study,
                                                        double pressureCountsPerUnit)
{
    if (!CreateSignalFile(fileName))
        return Outcome::NotCreated;
    // A failed header write is reported through the close, which is true only when every write
    // succeeded.
    WriteSignalFileHeader();
    // Flow always gets the loaded-study scale here; only the pressure scale comes from the caller,
    // and both stay set after the export.
    SetScales(kLoadedStudyScale, pressureCountsPerUnit);

    // Only the flow buffer bounds the loop; the other seven buffers are read at the same indices.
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
        const uint32_t first = oldest > kFirstSample ? oldest : kFirstSample;
        // HasFailed stops the loop at the first failed write instead of formatting the rest.
        for (uint64_t index = first; index <= newest && !file.HasFailed(); ++index) {
            const auto i = static_cast<uint32_t>(index);
            // Set for each line so that WriteSignalLine stamps the right time; it is left at the
            // newest index afterwards.
            sampleCounter = i;
            WriteSignalLine(StoredAt(flow, i), StoredAt(volume, i), StoredAt(paw, i), StoredAt(pes, i),
                            StoredAt(ptransp, i), StoredAt(pga, i), StoredAt(pdi, i), StoredAt(co2, i));
        }
    }
    // A study with no stored samples still gets its header, and it reports Written when the close
    // succeeds.
    return CloseSignalFile() ? Outcome::Written : Outcome::WriteFailed;
}
