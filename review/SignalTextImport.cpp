#include "review/SignalTextImport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "review/ILoadView.h"
#include "review/LoadProgress.h"

namespace {

constexpr size_t kBufferSize = 1 << 16;
// Longer header words are read over, but only this much of them is kept: none of them is a name.
constexpr size_t kHeaderWordKept = 64;
constexpr int kMaxFractionDigits = 17;
constexpr int kNamesLooked = 8;

// The columns after "Time" of each layout, as positions among a row's words (0: the time).
struct Layout
{
    int names; // column names after "Time"
    int pes, pga, co2; // -1: the layout lacks the column, replayed as 0
};
// Flow, volume and Paw are words 1, 2 and 3 of every layout.
constexpr int kFlowWord = 1;
constexpr int kVolumeWord = 2;
constexpr int kPawWord = 3;
constexpr Layout kLayouts[] = {
    {0, -1, -1, -1}, // 0: none
    {7, 4, 6, -1},   // Flow Volume Paw Pes Ptpulm Pga Ptdiaf
    {5, 4, -1, -1},  // Flow Volume Paw Pes Ptpulm
    {3, -1, -1, -1}, // Flow Volume Paw
    {8, 4, 6, 8},    // Flow Volume Paw Pes Ptpulm Pga Ptdiaf CO2
    {6, 4, -1, 6},   // Flow Volume Paw Pes Ptpulm CO2
    {4, -1, -1, 4},  // Flow Volume Paw CO2
};
constexpr size_t kMaxRowWords = 9;

constexpr double kPowersOfTen[kMaxFractionDigits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                                         1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsSpace(char c) { return IsBlank(c) || IsLineEnd(c); }

// An optional sign and digits, nothing else.
bool IsWholeNumber(std::string_view text)
{
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!IsDigit(text[i]))
            return false;
    return true;
}

// Whether a word that begins as a number ends where ParseDecimal stops reading it: after the
// digits of the fraction, with nothing (an exponent, say) behind them.
bool EndsAsDecimal(std::string_view text)
{
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '.' || text[i] == ','))
        for (++i; i < text.size() && IsDigit(text[i]);)
            ++i;
    return i == text.size();
}

// The first words of a line, at most max of them; returns how many were found.
size_t SplitWords(const std::string& line, std::string_view* words, size_t max)
{
    size_t n = 0;
    const char* p = line.data();
    const char* const e = p + line.size();
    while (n < max) {
        while (p < e && IsBlank(*p))
            ++p;
        if (p == e)
            break;
        const char* start = p;
        while (p < e && !IsBlank(*p))
            ++p;
        words[n++] = std::string_view(start, static_cast<size_t>(p - start));
    }
    return n;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string Count(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Where(uint64_t n, uint64_t line)
{
    return (n == 1 ? ", at line " : ", the first at line ") + std::to_string(line) + ".";
}

} // namespace

// Sequential reads through a buffer, by words (the header) or by lines (the rows). Counts the
// bytes and the line ends read; a line ends at LF, CR LF or a lone CR.
class SignalTextImport::Input
{
public:
    struct Mark
    {
        uint64_t offset = 0;
        uint64_t lineEnds = 0;
        bool lastWasCR = false;
    };

    Input(int fd_, std::atomic<uint64_t>& counter_, const std::function<bool()>& stop_)
        : fd(fd_), counter(counter_), stop(stop_), buffer(kBufferSize)
    {
    }

    // The next word, at most kept characters of it; false at the end of the file.
    bool Word(std::string& word, size_t kept)
    {
        word.clear();
        int c;
        while ((c = Get()) >= 0 && IsSpace(static_cast<char>(c))) {
        }
        if (c < 0)
            return false;
        do {
            if (word.size() < kept)
                word += static_cast<char>(c);
        } while ((c = Peek()) >= 0 && !IsSpace(static_cast<char>(c)) && Get() >= 0);
        return true;
    }

    // The UTF-8 byte-order mark that some editors put at the start of a text.
    void SkipByteOrderMark()
    {
        if (Peek() >= 0 && end - position >= 3 && std::memcmp(buffer.data() + position, "\xEF\xBB\xBF", 3) == 0)
            position += 3;
    }

    void SkipRestOfLine()
    {
        int c;
        while ((c = Get()) >= 0 && !IsLineEnd(static_cast<char>(c))) {
        }
    }

    // The next line without its end; false at the end of the file. A line longer than
    // kMaxLineLength is read over and comes back empty with tooLong set. terminated: a line end
    // closed it (the file's last line may lack one).
    bool ReadLine(std::string& line, bool& tooLong, bool& terminated)
    {
        line.clear();
        tooLong = false;
        terminated = false;
        if (lastWasCR && Peek() == '\n')
            ++position;
        lastWasCR = false;
        bool any = false;
        for (;;) {
            if (position == end && !Fill())
                break;
            any = true;
            const char* const b = buffer.data() + position;
            const char* const e = buffer.data() + end;
            const char* p = b;
            while (p < e && !IsLineEnd(*p))
                ++p;
            const size_t n = static_cast<size_t>(p - b);
            if (!tooLong && line.size() + n > kMaxLineLength) {
                tooLong = true;
                line.clear();
            }
            if (!tooLong)
                line.append(b, n);
            position += n;
            if (p < e) {
                ++position;
                ++lineEnds;
                lastWasCR = *p == '\r';
                terminated = true;
                break;
            }
        }
        Publish();
        return any;
    }

    Mark GetMark() const { return {bufferStart + position, lineEnds, lastWasCR}; }
    void Seek(const Mark& mark)
    {
        if (mark.offset >= bufferStart && mark.offset <= bufferStart + end) {
            position = static_cast<size_t>(mark.offset - bufferStart);
        } else if (::lseek(fd, static_cast<off_t>(mark.offset), SEEK_SET) >= 0) {
            bufferStart = mark.offset;
            position = end = 0;
        } else {
            failed = true;
        }
        lineEnds = mark.lineEnds;
        lastWasCR = mark.lastWasCR;
        Publish();
    }

    // The number of the line that the next read begins in, from 1.
    uint64_t LineNumber() const { return lineEnds + 1; }
    bool Failed() const { return failed; }
    bool Stopped() const { return stopped; }

private:
    int Peek()
    {
        if (position == end && !Fill())
            return -1;
        return static_cast<unsigned char>(buffer[position]);
    }

    int Get()
    {
        const int c = Peek();
        if (c < 0)
            return c;
        ++position;
        if (c == '\n' && lastWasCR) {
            lastWasCR = false;
        } else if (IsLineEnd(static_cast<char>(c))) {
            ++lineEnds;
            lastWasCR = c == '\r';
        } else {
            lastWasCR = false;
        }
        return c;
    }

    bool Fill()
    {
        if (failed || stopped)
            return false;
        if (stop && stop()) {
            stopped = true;
            return false;
        }
        bufferStart += end;
        position = end = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed = true;
            if (n <= 0)
                return false;
            end = static_cast<size_t>(n);
            Publish();
            return true;
        }
    }

    void Publish() { counter.store(bufferStart + position, std::memory_order_relaxed); }

    int fd;
    std::atomic<uint64_t>& counter;
    const std::function<bool()>& stop;
    std::vector<char> buffer;
    uint64_t bufferStart = 0; // file offset of buffer[0]
    size_t position = 0;
    size_t end = 0;
    uint64_t lineEnds = 0;
    bool lastWasCR = false;
    bool failed = false;
    bool stopped = false;
};

SignalTextImport::SignalTextImport(Replay replay_, ILoadView& view_) : replay(std::move(replay_)), view(view_) {}

bool SignalTextImport::IsNumberWord(std::string_view text)
{
    const size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    return i < text.size() && IsDigit(text[i]);
}

double SignalTextImport::ParseDecimal(std::string_view text)
{
    if (!IsNumberWord(text))
        return 0.0;
    size_t i = 0;
    double sign = 1.0;
    if (text[0] == '-') {
        sign = -1.0;
        ++i;
    }
    // In floating point: a long digit run cannot overflow an accumulator.
    double whole = 0.0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        whole = whole * 10.0 + (text[i] - '0');
    double fraction = 0.0;
    int digits = 0;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        for (++i; i < text.size() && IsDigit(text[i]); ++i) {
            if (digits < kMaxFractionDigits) {
                fraction = fraction * 10.0 + (text[i] - '0');
                ++digits;
            }
        }
    }
    return sign * (whole + fraction / kPowersOfTen[digits]);
}

uint64_t SignalTextImport::CountLines(int fd, const std::function<bool()>& stop)
{
    std::vector<char> block(1 << 20);
    uint64_t lines = 1;
    // A line ends as the import ends it: at LF, CR LF or a lone CR. The LF of a CR LF may be the
    // next block's first byte.
    char last = 0;
    for (off_t at = 0;;) {
        if (stop && stop())
            return 0;
        const ssize_t n = ::pread(fd, block.data(), block.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 0;
        if (n == 0)
            return lines;
        const char* const b = block.data();
        const auto ends = [](char c, char before) { return uint64_t(c == '\r' || (c == '\n' && before != '\r')); };
        lines += ends(b[0], last);
        for (ssize_t i = 1; i < n; ++i)
            lines += ends(b[i], b[i - 1]);
        last = b[n - 1];
        at += n;
    }
}

SignalTextImport::Outcome SignalTextImport::Import(int fd, const std::string& fileName,
                                                   const std::function<bool()>& stop)
{
    layout.store(-1, std::memory_order_relaxed);
    byteCounter.store(0, std::memory_order_relaxed);
    replayedRows.store(0, std::memory_order_relaxed);
    progressText.Reset();
    tooFewFields = volumeNotWhole = numberWithMore = beyondChannel = notNumbers = tooLong = cutLastRow = Notice{};

    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {Result::NotSignalText, Quoted(fileName) + " is not a signal text file: it is not a regular file."};
    fileLength.store(static_cast<uint64_t>(st.st_size), std::memory_order_relaxed);
    if (st.st_size == 0)
        return {Result::NotSignalText, Quoted(fileName) + " is empty: it is not a signal text file."};

    Input in(fd, byteCounter, stop);
    const int found = ReadSignalTextHeader(in);
    layout.store(found, std::memory_order_relaxed);
    if (in.Stopped())
        return {Result::Stopped, {}};
    if (found < 0 && in.Failed())
        return {Result::NotSignalText, Quoted(fileName) + " could not be read."};
    if (found < 0)
        return {Result::NotSignalText, Quoted(fileName) +
                                           " is not a signal text file: its header has no column names beginning "
                                           "with \"Time\"."};
    if (found == 0)
        return {Result::NotSignalText,
                Quoted(fileName) + " is not a signal text file: its columns after \"Time\" are of no known layout."};

    ReadSignalTextFile(in);
    if (in.Stopped())
        return {Result::Stopped, {}};
    return {Result::Complete, NoticeText(fileName, in.Failed(), in.LineNumber())};
}

int SignalTextImport::ReadSignalTextHeader(Input& in)
{
    in.SkipByteOrderMark();
    std::string word;
    for (int count = 1;; ++count) {
        if (!in.Word(word, kHeaderWordKept) || count >= kHeaderWordLimit)
            return -1;
        if (word == "Time")
            break;
    }
    const Input::Mark afterTime = in.GetMark();
    std::string w[kNamesLooked];
    Input::Mark after[kNamesLooked];
    for (int i = 0; i < kNamesLooked && in.Word(w[i], kHeaderWordKept); ++i)
        after[i] = in.GetMark();

    // Only these names are compared; the others are taken as they come.
    int found = 0;
    if (w[6] == "Ptdiaf")
        found = w[7] == "CO2" ? 4 : 1;
    else if (w[4] == "Ptpulm")
        found = w[5] == "CO2" ? 5 : 2;
    else if (w[2] == "Paw")
        found = w[3] == "CO2" ? 6 : 3;

    // Back to the end of the layout's last column name.
    const int names = kLayouts[found].names;
    in.Seek(names > 0 ? after[names - 1] : afterTime);
    return found;
}

void SignalTextImport::ReadSignalTextFile(Input& in)
{
    const Layout& columns = kLayouts[GetLayout()];
    const size_t needed = 1 + static_cast<size_t>(columns.names);
    // The column line ends with the layout's names; what follows them there is not a row.
    in.SkipRestOfLine();

    std::string line;
    std::string_view words[kMaxRowWords];
    bool tooLongLine = false;
    bool terminated = false;
    bool firstLine = true;
    uint64_t row = 0;
    uint64_t replayed = 0;
    for (;;) {
        const uint64_t lineNumber = in.LineNumber();
        if (!in.ReadLine(line, tooLongLine, terminated))
            break;
        const size_t count = tooLongLine ? 0 : SplitWords(line, words, needed);
        if (count == 0 && !tooLongLine)
            continue; // blank
        const bool unitLine = firstLine && !tooLongLine && !IsNumberWord(words[0]);
        firstLine = false;
        if (unitLine)
            continue;
        if (row++ % kRowsPerProgress == 0)
            ShowProgress();
        if (tooLongLine) {
            tooLong.Add(lineNumber);
            continue;
        }
        if (count < needed) {
            (terminated ? tooFewFields : cutLastRow).Add(lineNumber);
            continue;
        }
        std::string_view volume = words[kVolumeWord];
        if (!IsWholeNumber(volume)) {
            volumeNotWhole.Add(lineNumber);
            continue;
        }
        if (volume[0] == '+')
            volume.remove_prefix(1);
        // A number with more behind its digits would be replayed as another value than it says.
        bool cutNumber = false;
        for (int word : {kFlowWord, kPawWord, columns.pes, columns.pga, columns.co2})
            cutNumber = cutNumber || (word >= 0 && IsNumberWord(words[word]) && !EndsAsDecimal(words[word]));
        if (cutNumber) {
            numberWithMore.Add(lineNumber);
            continue;
        }
        uint64_t zeros = 0;
        const auto value = [&](int word) {
            if (word < 0)
                return 0.0;
            if (!IsNumberWord(words[word])) {
                ++zeros;
                return 0.0;
            }
            return ParseDecimal(words[word]);
        };
        const double flow = value(kFlowWord);
        const double paw = value(kPawWord);
        const double pes = value(columns.pes);
        const double pga = value(columns.pga);
        const double co2 = value(columns.co2);
        // Beyond its channel's range a number would be replayed as the channel's limit.
        if (!replay(flow, ParseDecimal(volume), paw, pes, pga, co2)) {
            beyondChannel.Add(lineNumber);
            continue;
        }
        notNumbers.Add(lineNumber, zeros);
        replayedRows.store(++replayed, std::memory_order_relaxed);
    }
}

void SignalTextImport::ShowProgress() { progressText.Tell(view, GetByteCounter(), GetFileLength()); }

std::string SignalTextImport::NoticeText(const std::string& fileName, bool readError, uint64_t errorLine) const
{
    std::string text;
    const auto add = [&text](const std::string& sentence) { text += "\n" + sentence; };
    if (tooFewFields.count)
        add("Skipped: " + Count(tooFewFields.count, "line", "lines") + " with too few fields" +
            Where(tooFewFields.count, tooFewFields.firstLine));
    if (volumeNotWhole.count)
        add("Skipped: " + Count(volumeNotWhole.count, "line whose volume is", "lines whose volume is") +
            " not a whole number" + Where(volumeNotWhole.count, volumeNotWhole.firstLine));
    if (numberWithMore.count)
        add("Skipped: " + Count(numberWithMore.count, "line", "lines") +
            " with a number followed by more characters (an exponent, say)" +
            Where(numberWithMore.count, numberWithMore.firstLine));
    if (beyondChannel.count)
        add("Skipped: " + Count(beyondChannel.count, "line", "lines") +
            " with a number beyond what its channel can hold" + Where(beyondChannel.count, beyondChannel.firstLine));
    if (tooLong.count)
        add("Skipped: " + Count(tooLong.count, "line", "lines") + " longer than " + std::to_string(kMaxLineLength) +
            " characters" + Where(tooLong.count, tooLong.firstLine));
    if (cutLastRow.count)
        add("Skipped: the last row, cut short by the end of the file at line " + std::to_string(cutLastRow.firstLine) +
            ".");
    if (notNumbers.count)
        add("Read as 0: " + Count(notNumbers.count, "word that is not a number", "words that are not numbers") +
            Where(notNumbers.count, notNumbers.firstLine));
    if (readError)
        add("The file could not be read past line " + std::to_string(errorLine) + ".");
    if (GetReplayedRows() == 0)
        return kNoSamplesText +
               (text.empty() ? "" : "\nNo line of " + Quoted(fileName) + " could be read as a row of signals." + text);
    if (text.empty())
        return text;
    return "Not every line of " + Quoted(fileName) + " could be read as a row of signals; the other rows were loaded." +
           text;
}
