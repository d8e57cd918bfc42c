#pragma once
#include "app/TextFileWriter.h"

#include <cstdint>
#include <string>

class StudyData;

// The tab-separated export of the shown study's channels: a seven-line header, then one line per
// sample with the time and eight channel values in physical units. Windows-1252, CR LF, a TAB after
// every field of the column, unit and data lines; numbers in the regional decimal separator.
// Every write and the close are checked (TextFileWriter).
class SignalTextFile
{
public:
    static constexpr const char* kNotCreatedMessage = "Error: The signal file will not be saved.";
    static constexpr const char* kWriteFailedMessage = "Error: The signal file could not be written completely.";
    // Both scales of a loaded study, in counts per l/min and per cmH2O.
    static constexpr double kLoadedStudyScale = 16.0;
    // The first sample index written; the first line's time is 5 / 256 s.
    static constexpr uint32_t kFirstSample = 5;

    using Outcome = TextFileWriter::Outcome;

    SignalTextFile() = default;
    SignalTextFile(const SignalTextFile&) = delete;
    SignalTextFile& operator=(const SignalTextFile&) = delete;

    // The whole export: create, header, one line for every stored sample from index 5 up to the
    // newest, close. Sets the flow scale to that of a loaded study and leaves the sample counter at
    // the newest index written.
    Outcome WriteSignalFile(const std::string& fileName, const StudyData& study, double pressureScale);
    // The message the user is shown for an export's outcome; null when it was written.
    static const char* FailureMessage(Outcome outcome);

    // Creates the file, replacing one of that name, and holds it locked; false when it cannot be
    // created, is held by another writer or is a pipe.
    bool CreateSignalFile(const std::string& fileName);
    // Both write nothing and return false when no file is open or a write has already failed.
    bool WriteSignalFileHeader();
    // Device counts; the time is taken from the sample counter.
    bool WriteSignalLine(int flow, int volume, int paw, int pes, int ptransp, int pga, int pdi, int co2);
    // True when the file was created and every write and the close succeeded.
    bool CloseSignalFile();
    bool IsOpen() const { return file.IsOpen(); }

    void SetSampleCounter(uint32_t index) { sampleCounter = index; }
    uint32_t GetSampleCounter() const { return sampleCounter; }
    void SetScales(double flowCountsPerUnit, double pressureCountsPerUnit);
    double GetFlowScale() const { return flowScale; }

    static std::string HeaderText();
    // Seconds of a sample index: 8 decimals, at most 10 significant digits, the rest written as 0.
    static std::string TimeText(uint32_t sampleIndex);

private:
    TextFileWriter file;
    uint32_t sampleCounter = 0;
    double flowScale = kLoadedStudyScale;
    double pressureScale = kLoadedStudyScale;
};
