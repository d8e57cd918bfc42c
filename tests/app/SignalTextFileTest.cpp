/*
 * Checks the signal text export. WriteSignalFile writes a fixed header, then one line per stored
 * sample from index five on. Each line holds the time in seconds at 256 samples a second and the
 * channels divided by their scales. The fixture resets the study, pushes synthetic samples and
 * exports with a scale of 16.0. Lower-level tests call CreateSignalFile, SetScales,
 * SetSampleCounter, WriteSignalLine and CloseSignalFile directly. The failure tests check that a
 * file that cannot be created leaves the writer closed and refusing writes, and that a write error
 * shows as WriteFailed or as a failed close.
 */
#include "app/SignalTextFile.h"

#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "platform/FormatValue.h"
#include "tests/app/TextFileTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

// Expected header, byte for byte: every line ends in CRLF, and every column name and unit, the
// last included, is followed by a tab, just as the data lines are.
const std::string kHeader = "Vantoria - Vantrel acquisition system - review\r\n"
                            "Signal file\r\n"
                            "Serial Number:\t-\r\n"
                            "SW version:\t1.38b\tFile version:\t1.15\r\n"
                            "Sampling rate:\t256 Hz\r\n"
                            "Time\tFlow\tVolume\tPaw\tPes\tPtpulm\tPga\tPtdiaf\tCO2\t\r\n"
                            "Sec\tl/min\tml\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tmmHg\t\r\n";

class SignalTextFileTest : public TextFileTest
{
protected:
    SignalTextFileTest() : TextFileTest("p01 Signals.txt") {}

    void SetUp() override
    {
        TextFileTest::SetUp();
        // Starts each test from an empty live signal set whose index begins at 0, so sample k
        // pushed afterwards gets index k.
        study.ResetSignals(0);
    }

    // Sample k of the study: every channel a distinct value that k shifts.
    void PushSamples(int count)
    {
        // Sample k gives flow 16k, paw 8k, volume 100 + k and CO2 3800 + k. With scales of 16 and
        // CO2 shown over 100, the line for k = 5 reads flow 5.0, volume 105, paw 2.5 and CO2 38.0.
        for (int k = 1; k <= count; ++k)
            study.GetLiveSignals()->PushSamples(16 * k, 100 + k, 999, 8 * k, -8, 24, 160, 32, 3800 + k);
    }

    // Exports the whole study to the fixture's path with a scale of 16.0; the file is closed again
    // by the time this returns.
    SignalTextFile::Outcome Export() { return file.WriteSignalFile(path, study, 16.0); }

    StudyData study;
    SignalTextFile file;
};

} // namespace

// Seven samples give indices 1 to 7, of which only 5, 6 and 7 are written. The time column is
// index / 256, so index 5 is 0.01953125, and the sample counter is left at the newest index, 7.
TEST_F(SignalTextFileTest, WritesHeaderAndOneLinePerSampleFromIndexFive)
{
    PushSamples(7);
    ASSERT_EQ(Export(), SignalTextFile::Outcome::Written);
    EXPECT_EQ(Contents(), kHeader +
                              "0.01953125\t5.0\t105\t2.5\t-0.5\t1.5\t10.0\t2.0\t38.0\t\r\n"
                              "0.02343750\t6.0\t106\t3.0\t-0.5\t1.5\t10.0\t2.0\t38.1\t\r\n"
                              "0.02734375\t7.0\t107\t3.5\t-0.5\t1.5\t10.0\t2.0\t38.1\t\r\n");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetSampleCounter(), 7u);
}

TEST_F(SignalTextFileTest, DecimalCommaInTheLinesOnly)
{
    // The separator reaches only the numbers of the data lines; the header's dotted numbers stay
    // exactly as kHeader has them.
    SetDecimalSeparator(',');
    PushSamples(5);
    ASSERT_EQ(Export(), SignalTextFile::Outcome::Written);
    EXPECT_EQ(Contents(), kHeader + "0,01953125\t5,0\t105\t2,5\t-0,5\t1,5\t10,0\t2,0\t38,0\t\r\n");
}

TEST_F(SignalTextFileTest, LinesRunFromIndexFiveToTheNewestStoredSample)
{
    struct Case
    {
        int samples;
        size_t lines;
    };
    // The line count is the sample count minus four, never below zero: 300 samples give indices 5
    // to 300, that is 296 lines.
    const Case cases[] = {{0, 0}, {4, 0}, {5, 1}, {6, 2}, {300, 296}};
    for (const Case& c : cases) {
        // Reset inside the loop so each case counts again from index 0 and overwrites the previous
        // case's file.
        study.ResetSignals(0);
        PushSamples(c.samples);
        ASSERT_EQ(Export(), SignalTextFile::Outcome::Written);
        const std::string text = Contents();
        const std::string body = text.substr(kHeader.size());
        EXPECT_EQ(text.substr(0, kHeader.size()), kHeader);
        size_t lines = 0;
        for (char ch : body)
            lines += ch == '\n';
        EXPECT_EQ(lines, c.lines) << c.samples << " samples";
        if (c.lines > 0) {
            // The newest sample has its own values, not the zeros of an index past the end.
            const size_t last = body.rfind("\r\n", body.size() - 3);
            const std::string newest = body.substr(last == std::string::npos ? 0 : last + 2);
            // The newest line must carry the time of the last index pushed, and its volume, 100 +
            // samples, must appear as a whole tab-delimited field.
            EXPECT_EQ(newest.substr(0, newest.find('\t')), SignalTextFile::TimeText(c.samples));
            EXPECT_NE(newest.find("\t" + std::to_string(100 + c.samples) + "\t"), std::string::npos) << newest;
        }
    }
}

TEST_F(SignalTextFileTest, NoLinesForIndicesBeforeTheFirstSample)
{
    // The index starts at 1000, so the two samples get 1001 and 1002 (1001 / 256 = 3.91015625).
    // Indices 5 to 1000 hold no samples and must give no lines.
    study.ResetSignals(1000);
    PushSamples(2);
    ASSERT_EQ(Export(), SignalTextFile::Outcome::Written);
    EXPECT_EQ(Contents(), kHeader +
                              "3.91015625\t1.0\t101\t0.5\t-0.5\t1.5\t10.0\t2.0\t38.0\t\r\n"
                              "3.91406250\t2.0\t102\t1.0\t-0.5\t1.5\t10.0\t2.0\t38.0\t\r\n");
}

TEST_F(SignalTextFileTest, TimeKeepsTenSignificantDigits)
{
    struct Case
    {
        uint32_t index;
        const char* text;
    };
    // Time keeps ten significant digits and is then padded to eight decimals: 25605 / 256 =
    // 100.01953125 rounds to 100.0195313 and prints as 100.01953130.
    const Case cases[] = {
        {0, "0.00000000"},
        {5, "0.01953125"},
        {256, "1.00000000"},
        {25599, "99.99609375"},
        {25605, "100.01953130"},            // 100.0195312|5: a tie goes up
        {256005, "1000.01953100"},          // 1000.019531|25
        {2560000255u, "10000001.00000000"}, // 10000000.99|609375 carries into the seconds
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignalTextFile::TimeText(c.index), c.text) << c.index;
}

TEST_F(SignalTextFileTest, ChannelsInPhysicalUnits)
{
    struct Case
    {
        double pressureScale;
        int flow, volume, paw, co2;
        const char* line;
    };
    // Each line is a single sample at counter 1, hence time 1/256 = 0.00390625. Flow is divided by
    // the first scale and paw by the second, volume prints as a plain integer, and CO2 prints over
    // 100. A flow of 160000 / 16 = 10000 comes out in the exponent form 1.000E+004.
    const Case cases[] = {
        {16.0, 16, 0, 0, 3800, "0.00390625\t1.0\t0\t0.0\t0.0\t0.0\t0.0\t0.0\t38.0\t\r\n"},
        {16.0, -8, -250, -8, 0, "0.00390625\t-0.5\t-250\t-0.5\t0.0\t0.0\t0.0\t0.0\t0.0\t\r\n"},
        {8.0, 1, 7, 12, 3805, "0.00390625\t0.1\t7\t1.5\t0.0\t0.0\t0.0\t0.0\t38.0\t\r\n"},
        {16.0, 160000, 123456, 1600, 1, "0.00390625\t1.000E+004\t123456\t100.0\t0.0\t0.0\t0.0\t0.0\t0.0\t\r\n"},
    };
    for (const Case& c : cases) {
        // No header is written here, so the whole file is the one line.
        ASSERT_TRUE(file.CreateSignalFile(path));
        file.SetScales(16.0, c.pressureScale);
        file.SetSampleCounter(1);
        EXPECT_TRUE(file.WriteSignalLine(c.flow, c.volume, c.paw, 0, 0, 0, 0, c.co2));
        ASSERT_TRUE(file.CloseSignalFile());
        EXPECT_EQ(Contents(), c.line);
    }
}

TEST_F(SignalTextFileTest, ReplacesAnExistingFileWhole)
{
    // A 5000-byte file, longer than the export, must be truncated rather than overwritten in
    // place.
    std::ofstream(path) << std::string(5000, 'x');
    PushSamples(5);
    ASSERT_EQ(Export(), SignalTextFile::Outcome::Written);
    EXPECT_EQ(Contents(), kHeader + "0.01953125\t5.0\t105\t2.5\t-0.5\t1.5\t10.0\t2.0\t38.0\t\r\n");
}

TEST_F(SignalTextFileTest, FileThatCannotBeCreatedGetsNothing)
{
    SignalTextFile holder;
    // The holder keeps the fixture's path open, so an export to that same path is among the
    // refused names, although an existing file is otherwise replaced.
    ASSERT_TRUE(holder.CreateSignalFile(path));
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A link planted under the export's name is not followed to what it points at.
    const std::string victim = folder + "/victim";
    const std::string link = folder + "/p01 Linked.txt";
    std::ofstream(victim) << "kept";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);

    // The refused names are a missing folder, the folder itself, the path the holder has open, a
    // named pipe and a symbolic link. After each refusal the writer stays closed, and header and
    // line writes report failure.
    for (const std::string& name : {folder + "/missing/p01 Signals.txt", folder, path, fifo, link}) {
        EXPECT_EQ(file.WriteSignalFile(name, study, 16.0), SignalTextFile::Outcome::NotCreated) << name;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_FALSE(file.WriteSignalFileHeader());
        EXPECT_FALSE(file.WriteSignalLine(1, 2, 3, 4, 5, 6, 7, 8));
    }
    // The link's target must still hold its original text.
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept");
    std::remove(fifo.c_str());
    std::remove(link.c_str());
    std::remove(victim.c_str());
}

TEST_F(SignalTextFileTest, FailedWriteIsReported)
{
    struct stat st{};
    if (::stat("/dev/full", &st) != 0)
        GTEST_SKIP() << "no /dev/full";
    // Enough lines that data reaches /dev/full before the close, so the export reports WriteFailed
    // and leaves the file closed.
    PushSamples(2000); // more than one buffer's worth
    EXPECT_EQ(file.WriteSignalFile("/dev/full", study, 16.0), SignalTextFile::Outcome::WriteFailed);
    EXPECT_FALSE(file.IsOpen());

    // Header only: the failure shows at the close.
    ASSERT_TRUE(file.CreateSignalFile("/dev/full"));
    // The header write still returns true; only the close reports the error.
    EXPECT_TRUE(file.WriteSignalFileHeader());
    EXPECT_FALSE(file.CloseSignalFile());
}
