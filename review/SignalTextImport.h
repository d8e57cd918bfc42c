#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "review/LoadProgress.h"
#include "review/StudyFileFindings.h"

class ILoadView;

// Reads a signal text file (the tab-separated export of a study's channels, or an older file with
// fewer columns) and replays each row as one sample, so breaths and parameters are rebuilt by the
// same pipeline as for a study file.
//
// The header's column names after "Time" choose one of six layouts. Then every line is one row:
// the line right after the column names is passed over when it does not begin with a number (the
// unit line), blank lines are ignored, and a line that cannot be a row (too few fields, a volume
// that is not a whole number, longer than any row) is skipped, so its fields never mix with those
// of the next one; so is a row with a number that has more behind its digits (an exponent: "1e308"
// would be replayed as 1), and one with a number beyond what its channel carries (it would be
// replayed as the channel's limit). What was skipped, or read as 0, is told in the message of the
// outcome; the rows around it are replayed.
//
// Runs on the loader thread; the progress getters may be read from any thread.
class SignalTextImport
{
public:
    // flow l/min, volume ml, Paw, Pes, Pga cmH2O, CO2 in the CO2 unit. False, and nothing replayed,
    // when a value lies beyond what its channel carries.
    using Replay = std::function<bool(double flow, double volume, double paw, double pes, double pga, double co2)>;

    enum class Result
    {
        // Read to the end; the message, when not empty, tells what was skipped, or that no row was
        // replayed.
        Complete,
        // No header, or column names of no known layout: nothing was replayed.
        NotSignalText,
        // The stop request ended the read.
        Stopped,
    };

    struct Outcome
    {
        Result result = Result::Complete;
        std::string message;
    };

    static constexpr const char* kNotSignalTextTitle = "Invalid signal text file";
    static constexpr const char* kDamagedTitle = "Damaged signal text file";
    // A header without rows is told as a study file without samples is.
    static constexpr const char* kNoSamplesText = StudyFileFindings::kNoSamplesText;
    // A row has about 80 characters; a longer line is passed over without being kept.
    static constexpr size_t kMaxLineLength = 64 * 1024;
    // The header: "Time" must come within this many words.
    static constexpr int kHeaderWordLimit = 50;
    // Progress is told at row 0 and every this many rows after it.
    static constexpr uint64_t kRowsPerProgress = 128;

    SignalTextImport(Replay replay, ILoadView& view);

    // fd: a regular file open for reading at its start. fileName only names the file in messages.
    // stop is asked at every block read (program exit).
    Outcome Import(int fd, const std::string& fileName, const std::function<bool()>& stop = {});

    // The layout of the last import: 1..6, 0 for column names of no layout, -1 for no header.
    int GetLayout() const { return layout.load(std::memory_order_relaxed); }
    uint64_t GetByteCounter() const { return byteCounter.load(std::memory_order_relaxed); }
    // The file's length in bytes, taken when reading begins.
    uint64_t GetFileLength() const { return fileLength.load(std::memory_order_relaxed); }
    uint64_t GetReplayedRows() const { return replayedRows.load(std::memory_order_relaxed); }

    // The number written in text: an optional "-", digits, then optionally "," or "." and the
    // fraction's digits; anything after them is ignored, and a text that does not begin with a
    // digit gives 0. Fraction digits past the 17th make no difference; a run of integer digits too
    // long for a double gives an infinity, which no channel carries.
    static double ParseDecimal(std::string_view text);
    // Whether text begins as a number does: an optional "-" and a digit.
    static bool IsNumberWord(std::string_view text);
    // The lines of an open file, a bound on its rows, read without moving its offset; 0 when
    // stopped or unreadable.
    static uint64_t CountLines(int fd, const std::function<bool()>& stop = {});

private:
    class Input;
    struct Notice
    {
        uint64_t count = 0;
        uint64_t firstLine = 0;
        void Add(uint64_t line, uint64_t n = 1)
        {
            if (n > 0 && count == 0)
                firstLine = line;
            count += n;
        }
    };

    int ReadSignalTextHeader(Input& in);
    void ReadSignalTextFile(Input& in);
    void ShowProgress();
    std::string NoticeText(const std::string& fileName, bool readError, uint64_t errorLine) const;

    Replay replay;
    ILoadView& view;
    std::atomic<int> layout{-1};
    std::atomic<uint64_t> byteCounter{0};
    std::atomic<uint64_t> fileLength{0};
    std::atomic<uint64_t> replayedRows{0};
    LoadProgress progressText;

    Notice tooFewFields;
    Notice volumeNotWhole;
    Notice numberWithMore;
    Notice beyondChannel;
    Notice notNumbers;
    Notice tooLong;
    Notice cutLastRow;
};
