#include "review/SignalTextImport.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/StudySignals.h"
#include "model/TDataBuffer.h"
#include "review/ILoadView.h"
#include "tests/fixtures/ReviewRig.h"
#include "tests/review/StudyImage.h"

namespace {

using Sample = std::array<double, 6>; // flow, volume, Paw, Pes, Pga, CO2

const std::string kPreamble = "Vantoria - Vantrel acquisition system - review\r\n"
                              "Signal file\r\n"
                              "Serial Number:\t-\r\n"
                              "SW version:\t1.38b\tFile version:\t1.15\r\n"
                              "Sampling rate:\t256 Hz\r\n";
const std::string kExportColumns = "Time\tFlow\tVolume\tPaw\tPes\tPtpulm\tPga\tPtdiaf\tCO2\t\r\n"
                                   "Sec\tl/min\tml\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tmmHg\t\r\n";

// A temporary file whose name makes it a text study.
std::string TextFile(const std::string& text)
{
    return WriteTempFile(std::vector<uint8_t>(text.begin(), text.end()), "signals.txt");
}

std::string ExportFile(const std::string& rows) { return kPreamble + kExportColumns + rows; }

std::string ExportRow(int index, const char* flow, const char* volume, const char* co2 = "38.0")
{
    return std::to_string(index / 256.0) + "\t" + flow + "\t" + volume + "\t10.0\t2.0\t8.0\t3.0\t1.0\t" + co2 +
           "\t\r\n";
}

struct QuietView : ILoadView
{
    std::vector<std::string> progress;
    void SetDrawingSuspended(bool) override {}
    void SetLoadProgressText(const std::string& text) override { progress.push_back(text); }
    void DropLoadedStudy() override {}
    void LoadFinished(const std::string&, const std::string&) override {}
    void StopInvalidStudy(const std::string&, const std::string&) override {}
};

// Imports text straight into a list of the samples it replays.
struct Import
{
    QuietView view;
    std::vector<Sample> samples;
    SignalTextImport import{[this](double f, double v, double paw, double pes, double pga, double co2) {
                                samples.push_back({f, v, paw, pes, pga, co2});
                                return true;
                            },
                            view};

    SignalTextImport::Outcome Run(const std::string& text)
    {
        const std::string path = TextFile(text);
        const int fd = ::open(path.c_str(), O_RDONLY);
        const SignalTextImport::Outcome outcome = import.Import(fd, "fixture.txt");
        ::close(fd);
        std::remove(path.c_str());
        return outcome;
    }
};

} // namespace

TEST(SignalTextImport, ParseDecimalReadsBothSeparatorsAndIgnoresWhatFollowsTheDigits)
{
    const std::string longFraction = "0." + std::string(400, '3');
    const std::pair<std::string, double> cases[] = {
        {"12,5", 12.5}, {"12.5", 12.5}, {"-0.5", -0.5}, {"1.05", 1.05}, {"7", 7.0},
        {"abc", 0.0},   {"1.2E+04", 1.2}, {"-", 0.0},   {"", 0.0},     {".5", 0.0},
        {"+5", 0.0},    {"12.", 12.0},  {"3,25;x", 3.25}, {"-12,0625", -12.0625},
        // Digits past the 17th of the fraction make no difference.
        {longFraction, 1.0 / 3.0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(SignalTextImport::ParseDecimal(text), value) << text;
    EXPECT_FALSE(std::signbit(SignalTextImport::ParseDecimal("-x")));
    // A digit run longer than a double holds gives an infinity, never a wrapped or NaN value.
    const std::string nines(400, '9');
    EXPECT_EQ(SignalTextImport::ParseDecimal(nines), HUGE_VAL);
    EXPECT_EQ(SignalTextImport::ParseDecimal("-" + nines + ".5"), -HUGE_VAL);
}

// Only the names after "Time" that tell the layouts apart are compared.
TEST(SignalTextImport, HeaderNamesChooseTheLayout)
{
    std::string fortyEightWords;
    for (int i = 0; i < 48; ++i)
        fortyEightWords += "w ";
    const std::pair<std::string, int> cases[] = {
        {kPreamble + kExportColumns, 4},
        {"Time\tFlow\tVolume\tPaw\tPes\tPtpulm\tPga\tPtdiaf\t\r\n", 1},
        {"Time\tFlow\tVolume\tPaw\tPes\tPtpulm\t\r\n", 2},
        {"Time\tFlow\tVolume\tPaw\t\r\n", 3},
        {"Time\tFlow\tVolume\tPaw\tPes\tPtpulm\tCO2\t\r\n", 5},
        {"Time Flow Volume Paw CO2\n", 6},
        // The names may run over lines.
        {"Time\nFlow\nVolume\nPaw\nPes\nPtpulm\nPga\nPtdiaf\nCO2\n", 4},
        {"Time\tA\tB\tPaw\r\n", 3},
        {"\xEF\xBB\xBFTime\tFlow\tVolume\tPaw\r\n", 3}, // saved by an editor that marks UTF-8
        {"time\tFlow\tVolume\tPaw\r\n", -1},
        {"Time\tFlow\tVolume\tPressure\r\n", 0},
        {"Time", 0},
        {fortyEightWords + "Time Flow Volume Paw\n", 3}, // "Time" is the 49th word
        {fortyEightWords + "w Time Flow Volume Paw\n", -1},
        {std::string(200000, 'x') + " Time Flow Volume Paw\n", 3},
    };
    for (const auto& [text, layout] : cases) {
        Import in;
        in.Run(text);
        EXPECT_EQ(in.import.GetLayout(), layout) << text.substr(0, 80);
        EXPECT_TRUE(in.samples.empty());
    }
}

// Each layout replays its own columns and 0 for the channels it lacks; the derived pressures and
// the time are read over.
TEST(SignalTextImport, EveryLayoutReplaysItsColumns)
{
    struct Case
    {
        int layout;
        std::string text;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {1,
         kPreamble + "Time\tFlow\tVolume\tPaw\tPes\tPtpulm\tPga\tPtdiaf\t\r\n"
                     "Sec\tl/min\tml\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tcmH2O\t\r\n"
                     "0.01953125\t12.5\t300\t10.1\t4.2\t5.9\t8.0\t3.8\t\r\n"
                     "0.02343750\t-1,5\t-2\t-0.5\t0\t-0.5\t99.9\t99.9\t\r\n",
         {{12.5, 300, 10.1, 4.2, 8.0, 0}, {-1.5, -2, -0.5, 0, 99.9, 0}}},
        {2,
         "Time\tFlow\tVolume\tPaw\tPes\tPtpulm\t\r\n"
         "0.0\t30.0\t150\t12.0\t3.0\t9.0\t\r\n",
         {{30, 150, 12, 3, 0, 0}}},
        // An older file: no unit line, line ends LF only, a decimal comma.
        {3,
         "Time\tFlow\tVolume\tPaw\n"
         "0,0\t-3,5\t-20\t7\n"
         "0,1\t4,25\t+21\t7,5\n",
         {{-3.5, -20, 7, 0, 0, 0}, {4.25, 21, 7.5, 0, 0, 0}}},
        {4, ExportFile("0.01953125\t1.0\t5\t10.1\t2.0\t8.1\t3.0\t1.0\t38.5\t\r\n"), {{1, 5, 10.1, 2, 3, 38.5}}},
        {5,
         "Time\tFlow\tVolume\tPaw\tPes\tPtpulm\tCO2\t\r\n"
         "Sec\tl/min\tml\tcmH2O\tcmH2O\tcmH2O\tmmHg\t\r\n"
         "1.0\t-60.0\t480\t6.0\t1.5\t4.5\t41.0\t\r\n",
         {{-60, 480, 6, 1.5, 0, 41}}},
        // Words, not lines, make the header; rows may mix the separators; a lone CR ends a line.
        {6,
         "Time Flow Volume Paw CO2 \r"
         "Sec l/min ml cmH2O mmHg\r"
         "0.0 2.0 1 3.0 4.0\r"
         "0,0039 2,5 2 3,5 4,5\r",
         {{2, 1, 3, 0, 0, 4}, {2.5, 2, 3.5, 0, 0, 4.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        Import in;
        const SignalTextImport::Outcome outcome = in.Run(c.text);
        EXPECT_EQ(in.import.GetLayout(), c.layout);
        EXPECT_EQ(outcome.result, SignalTextImport::Result::Complete);
        EXPECT_EQ(outcome.message, "");
        ASSERT_EQ(in.samples.size(), c.samples.size());
        for (size_t i = 0; i < c.samples.size(); ++i)
            for (size_t ch = 0; ch < 6; ++ch)
                EXPECT_DOUBLE_EQ(in.samples[i][ch], c.samples[i][ch]) << "sample " << i << " channel " << ch;
    }
}

// A number beyond what its channel carries as device counts would be replayed as the channel's
// limit: its row is skipped and listed, like a row with an exponent. Up to the limits every value
// is replayed as written.
TEST(SignalTextImport, NumbersBeyondTheirChannelAreSkippedAndListed)
{
    const std::string huge(400, '9');
    const auto row = [](int index, const std::string& flow, const std::string& volume, const std::string& paw,
                        const std::string& pes, const std::string& pga, const std::string& co2) {
        return std::to_string(index / 256.0) + "\t" + flow + "\t" + volume + "\t" + paw + "\t" + pes + "\t0.0\t" + pga +
               "\t0.0\t" + co2 + "\t\r\n";
    };
    // The limits: 2^24 counts, at 16 counts per l/min and per cmH2O and 100 per CO2 unit.
    const std::string limits = row(7, "-1048576", "16777216", "1048576,0", "-1048576", "1048576", "167772.16");
    const std::string text =
        ExportFile(ExportRow(5, "1.0", "1") + row(6, huge, "2", "1.0", "1.0", "1.0", "38.0") +
                   row(6, "1.0", "2", "50000000000000000000000000", "1.0", "1.0", "38.0") +
                   row(6, "1.0", huge, "1.0", "1.0", "1.0", "38.0") +
                   row(6, "1.0", "-16777217", "1.0", "1.0", "1.0", "38.0") +
                   row(6, "1.0", "2", "1.0", "-1048576.0625", "1.0", "38.0") +
                   row(6, "1.0", "2", "1.0", "1.0", "1.0", "-" + huge) + limits +
                   row(6, "1.0", "2", "1.0", "1.0", "1048576.1", "-7") + ExportRow(8, "3.0", "3"));
    const std::string path = TextFile(text);
    ReviewRig rig;
    const ReviewRig::Events seen = rig.LoadAndRemove(path);
    EXPECT_EQ(seen.finished, 1);
    EXPECT_EQ(seen.title, SignalTextImport::kDamagedTitle);
    const std::string listed = "Skipped: 7 lines with a number beyond what its channel can hold, the first at line 9.";
    EXPECT_NE(seen.message.find(listed), std::string::npos) << seen.message;
    ASSERT_EQ(rig.pipeline.GetSampleCount(), 3);
    const auto back = [](TDataBuffer* b) { return std::vector<int>{b->GetBack(2), b->GetBack(1), b->GetBack(0)}; };
    EXPECT_EQ(back(rig.study.GetFlowBuffer()), (std::vector<int>{16, -(1 << 24), 48}));
    EXPECT_EQ(back(rig.study.GetPawBuffer()), (std::vector<int>{160, 1 << 24, 160}));
    EXPECT_EQ(back(rig.study.GetPesBuffer()), (std::vector<int>{32, -(1 << 24), 32}));
    EXPECT_EQ(back(rig.study.GetLiveSignals()->GetPgaBuffer()), (std::vector<int>{48, 1 << 24, 48}));
    EXPECT_EQ(back(rig.study.GetCO2Buffer()), (std::vector<int>{3800, 1 << 24, 3800}));
}

// Through the whole load: every damaged file ends the load with a clear message, keeps what was
// replayed, and the program goes on (no invalid-study stop).
TEST(SignalTextImport, DamagedFilesEndTheLoadWithAMessageAndKeepTheRows)
{
    const std::string rowA = ExportRow(5, "1.0", "1");
    const std::string rowB = ExportRow(6, "2.0", "2");
    const std::string rowC = ExportRow(7, "3.0", "3");
    struct Case
    {
        const char* name;
        std::string text;
        int samples;
        std::string message; // a part of it; empty: no message
        const char* title;
    };
    const char* invalid = SignalTextImport::kNotSignalTextTitle;
    const char* damaged = SignalTextImport::kDamagedTitle;
    const Case cases[] = {
        {"empty", "", 0, "is empty: it is not a signal text file", invalid},
        {"lower-case header", "time\tFlow\tVolume\tPaw\r\n0\t1\t2\t3\r\n", 0,
         "is not a signal text file: its header has no column names beginning with \"Time\"", invalid},
        {"unknown columns", "Time\tFlow\tVolume\tPressure\r\n0\t1\t2\t3\r\n", 0,
         "its columns after \"Time\" are of no known layout", invalid},
        {"binary", std::string("m\0\0\0\x01\x02\xff", 7) + std::string(3000, '\x7f'), 0, "is not a signal text file",
         invalid},
        // As a study file without samples is told.
        {"header only", kPreamble + kExportColumns, 0, "The study file holds no samples.", damaged},
        {"no line a row", ExportFile("0.02\t1.0\t2\t3.0\r\n"), 0,
         "The study file holds no samples.\nNo line of \"", damaged},
        {"too few fields", ExportFile(rowA + "0.02\t1.0\t2\t3.0\r\n" + rowB + "\r\n" + rowC), 3,
         "Skipped: 1 line with too few fields, at line 9.", damaged},
        {"volume not whole", ExportFile(rowA + ExportRow(6, "2.0", "2.5") + ExportRow(7, "2.0", "x") + rowC), 2,
         "Skipped: 2 lines whose volume is not a whole number, the first at line 9.", damaged},
        {"exponents", ExportFile(rowA + ExportRow(6, "1e308", "2") + ExportRow(7, "1.0", "3", "1E-300") +
                                 ExportRow(8, "1e10", "4") + ExportRow(9, "2.5", "5", "38,0x") + rowC),
         2, "Skipped: 4 lines with a number followed by more characters (an exponent, say), the first at line 9.",
         damaged},
        {"not a number", ExportFile(rowA + ExportRow(6, "abc", "2") + rowC), 3,
         "Read as 0: 1 word that is not a number, at line 9.", damaged},
        {"cut inside a row", ExportFile(rowA + rowB + "0.02734375\t3.0\t3\t10"), 2,
         "Skipped: the last row, cut short by the end of the file at line 10.", damaged},
        {"last row without a line end", ExportFile(rowA + rowB + rowC.substr(0, rowC.size() - 2)), 3, "", ""},
        {"a line of several megabytes", ExportFile(rowA + std::string(5 << 20, '7') + "\r\n" + rowB + rowC), 3,
         "Skipped: 1 line longer than 65536 characters, at line 9.", damaged},
        {"unit line cut", kPreamble + kExportColumns.substr(0, kExportColumns.size() - 10), 0,
         "The study file holds no samples.", damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TextFile(c.text);
        ReviewRig rig;
        const ReviewRig::Events seen = rig.LoadAndRemove(path);
        EXPECT_EQ(seen.finished, 1);
        EXPECT_EQ(seen.invalid, 0);
        EXPECT_EQ(rig.pipeline.GetSampleCount(), c.samples);
        if (c.message.empty()) {
            EXPECT_EQ(seen.message, "");
        } else {
            EXPECT_NE(seen.message.find(c.message), std::string::npos) << seen.message;
            // As for a study file, the window's title names a file without samples.
            if (seen.message != SignalTextImport::kNoSamplesText) {
                EXPECT_NE(seen.message.find(path), std::string::npos) << "the message names the file";
            }
        }
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.suspended, std::vector<bool>{true});
    }
}

// What a row holds reaches the study as device counts; a word that is not a number is 0, and a row
// with a value beyond what a count can hold is not replayed at all.
TEST(SignalTextImport, RowsReachTheStudyAsDeviceCounts)
{
    const std::string huge(400, '9');
    const std::string text = ExportFile(ExportRow(5, "1.0", "1", "38.0") + ExportRow(6, "abc", "2", "x") +
                                        ExportRow(7, ("-" + huge).c_str(), "3", huge.c_str()) +
                                        ExportRow(8, "-2,5", "4", "40,25"));
    const std::string path = TextFile(text);
    ReviewRig rig;
    rig.LoadAndRemove(path);
    ASSERT_EQ(rig.pipeline.GetSampleCount(), 3);
    TDataBuffer* flow = rig.study.GetFlowBuffer();
    TDataBuffer* co2 = rig.study.GetCO2Buffer();
    TDataBuffer* paw = rig.study.GetPawBuffer();
    const std::vector<int> flows = {flow->GetBack(2), flow->GetBack(1), flow->GetBack(0)};
    const std::vector<int> co2s = {co2->GetBack(2), co2->GetBack(1), co2->GetBack(0)};
    EXPECT_EQ(flows, (std::vector<int>{16, 0, -40}));
    EXPECT_EQ(co2s, (std::vector<int>{3800, 0, 4025}));
    EXPECT_EQ(paw->GetBack(0), 160);
    EXPECT_NE(rig.Seen().message.find("Read as 0: 2 words that are not numbers, the first at line 9."),
              std::string::npos)
        << rig.Seen().message;
}

// Pressures far beyond any device, at the very ends of the device-count range, stay within it all
// the way through the encoder and the per-frame step, so their difference still fits.
TEST(SignalTextImport, HugePressuresStayWithinTheDeviceCountRange)
{
    std::string rows;
    for (int i = 5; i < 5 + 40; ++i)
        rows += std::to_string(i / 256.0) + "\t1.0\t" + std::to_string(i) +
                "\t1048576\t-1048576\t0.0\t3.0\t1.0\t38.0\t\r\n";
    const std::string path = TextFile(ExportFile(rows));
    ReviewRig rig;
    rig.LoadAndRemove(path);
    ASSERT_EQ(rig.pipeline.GetSampleCount(), 40);
    EXPECT_EQ(rig.study.GetPawBuffer()->GetBack(0), 1 << 24);
    EXPECT_EQ(rig.study.GetPesBuffer()->GetBack(0), -(1 << 24));
    EXPECT_EQ(rig.study.GetLiveSignals()->GetPtranspBuffer()->GetBack(0), 1 << 25);
}

TEST(SignalTextImport, ProgressFollowsTheRowsRead)
{
    std::string rows;
    for (int i = 5; i < 5 + 2000; ++i)
        rows += ExportRow(i, "1.0", "1");
    Import in;
    const std::string text = ExportFile(rows);
    in.Run(text);
    EXPECT_EQ(in.samples.size(), 2000u);
    EXPECT_EQ(in.import.GetReplayedRows(), 2000u);
    EXPECT_EQ(in.import.GetFileLength(), text.size());
    EXPECT_EQ(in.import.GetByteCounter(), text.size());
    // Told at row 0 and every 128th row: 16 times, fewer where the per cent has not moved.
    ASSERT_GE(in.view.progress.size(), 10u);
    EXPECT_LE(in.view.progress.size(), 16u);
    EXPECT_EQ(in.view.progress.front(), "Loading: 0%");
    int last = -1;
    for (const std::string& p : in.view.progress) {
        const int percent = std::stoi(p.substr(std::string("Loading: ").size()));
        EXPECT_GT(percent, last) << p;
        EXPECT_EQ(p, "Loading: " + std::to_string(percent) + "%");
        last = percent;
    }
    EXPECT_GE(last, 90);
}

// At program exit the stop request ends the import; the window, going away, gets nothing.
TEST(SignalTextImport, StopEndsTheLoadAndHandsNothingOver)
{
    std::string rows;
    for (int i = 5; i < 5 + 20000; ++i)
        rows += ExportRow(i, "1.0", "1");
    const std::string text = ExportFile(rows);
    const std::string path = TextFile(text);
    ReviewRig rig;
    rig.loader.SetStudyFile(path, StudyLoader::FileKind::Text);
    int asked = 0;
    rig.loader.LoadStudy([&asked] { return ++asked > 2; });
    std::remove(path.c_str());
    EXPECT_EQ(rig.Seen().finished, 0);
    EXPECT_EQ(rig.Seen().invalid, 0);
    EXPECT_LT(rig.pipeline.GetSampleCount(), 20000);
}

// The memory check counts the lines as the import reads them: LF, CR LF and a lone CR each end one,
// also where a CR LF is split between two of the blocks the count reads.
TEST(SignalTextImport, CountLinesTakesEveryLineEndTheImportTakes)
{
    const std::string block(size_t(1) << 20, 'x');
    const std::pair<std::string, uint64_t> cases[] = {
        {"", 1},
        {"Time", 1},
        {"a\nb\n", 3},
        {"a\r\nb\r\n", 3},
        {"a\rb\rc", 3},
        {"a\r\rb\n\nc\n\r", 7},
        {block.substr(1) + "\r\n" + "y\r\n", 3},
        {block.substr(1) + "\r" + "y", 2},
        {block + "\n", 2},
        {block + "\r\n", 2},
    };
    for (const auto& [text, lines] : cases) {
        SCOPED_TRACE(text.substr(0, 12));
        const std::string path = TextFile(text);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(SignalTextImport::CountLines(fd), lines);
        ::close(fd);
        std::remove(path.c_str());
    }
}

TEST(SignalTextImport, AFileThatCannotBeOpenedIsNamedInTheMessage)
{
    ReviewRig rig;
    rig.Load("/nonexistent/folder/p01.txt");
    const ReviewRig::Events seen = rig.Seen();
    EXPECT_EQ(seen.finished, 1);
    EXPECT_EQ(seen.invalid, 0);
    EXPECT_EQ(seen.message, "\"/nonexistent/folder/p01.txt\" could not be opened: No such file or directory.");
    EXPECT_EQ(seen.title, SignalTextImport::kNotSignalTextTitle);
}
