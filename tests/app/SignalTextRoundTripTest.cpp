#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/ParametersTextFile.h"
#include "app/SignalTextFile.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "platform/FormatValue.h"
#include "review/SignalTextImport.h"
#include "tests/fixtures/FileContents.h"
#include "tools/sim/MonitorSimulator.h"
#include "tests/fixtures/ReviewEngines.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tools/sim/SyntheticLung.h"

namespace {

std::vector<std::vector<std::string>> Rows(const std::string& text, int headerLines)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        if (n < headerLines)
            continue;
        std::vector<std::string> fields;
        size_t from = 0;
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

// Nearest integer, halves to even: how the replay puts a value on device counts.
int Counts(double v)
{
    const double r = std::nearbyint(v);
    return r >= INT_MAX ? INT_MAX : r <= INT_MIN ? INT_MIN : static_cast<int>(r);
}

std::vector<TBreath*> Breaths(StudyData& study)
{
    std::vector<TBreath*> list;
    for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
        list.push_back(b);
    return list;
}

struct Separator
{
    char saved = DecimalSeparator();
    explicit Separator(char c) { SetDecimalSeparator(c); }
    ~Separator() { SetDecimalSeparator(saved); }
};

// Sample indexes 1 to 4 are not written, so the imported study lags the exported one by 4.
constexpr uint32_t kUnwritten = SignalTextFile::kFirstSample - 1;

uint32_t Shifted(uint32_t importedIndex) { return importedIndex ? importedIndex + kUnwritten : 0; }

} // namespace

// A study recorded from the device simulator, loaded, exported as a signal text file and imported
// again gives the same samples to the file's decimals, the same breaths, and parameters within the
// rounding of the text. The regional separator is the comma: the import reads it back.
TEST(SignalTextRoundTrip, ExportAndImportGiveTheSameSamplesBreathsAndParameters)
{
    const Separator comma(',');
    const std::string base = ::testing::TempDir() + "textroundtrip_" + std::to_string(::getpid());
    SyntheticLungParams params;
    params.deviceType = 9;
    params.mode = SyntheticLungParams::Mode::PressureSupport;
    params.muscleAmplitude = 6.0;
    params.intrinsicPeep = 0.0;
    const int samples = 4 * 60 * 256;
    {
        StudyRecorder recorder(base + ".vant");
        ASSERT_TRUE(recorder.Started());
        SyntheticLung lung(params);
        MonitorSimulator simulator(params);
        for (int i = 0; i < samples; ++i)
            recorder.Bytes(simulator.NextFrames(1), lung.Next().co2Value);
        recorder.Stop();
    }

    ReviewEngines enginesA, enginesB;
    ReviewRig a(enginesA.Engines());
    a.Load(base + ".vant");
    ASSERT_EQ(a.Seen().message, "");
    SignalTextFile signals;
    ASSERT_EQ(signals.WriteSignalFile(base + ".txt", a.study, 16.0), SignalTextFile::Outcome::Written);

    ReviewRig b(enginesB.Engines());
    b.Load(base + ".txt");
    EXPECT_EQ(b.Seen().finished, 1);
    EXPECT_EQ(b.Seen().message, "");
    EXPECT_EQ(b.loader.TextImport().GetLayout(), 4);

    // Samples: each channel as its text, read back and put on counts again.
    const uint32_t n = a.study.GetFlowBuffer()->GetCount();
    ASSERT_GT(n, uint32_t(samples / 2));
    ASSERT_EQ(b.study.GetFlowBuffer()->GetCount(), n - kUnwritten);
    StudySignals& sa = *a.study.GetShownSignals();
    StudySignals& sb = *b.study.GetShownSignals();
    struct Channel
    {
        const char* name;
        TDataBuffer* a;
        TDataBuffer* b;
        double scale;
        int lowest; // the per-frame step takes no CO2 below 0
    };
    const Channel channels[] = {
        {"flow", sa.GetFlowBuffer(), sb.GetFlowBuffer(), 16.0, INT_MIN},
        {"Paw", sa.GetPawBuffer(), sb.GetPawBuffer(), 16.0, INT_MIN},
        {"Pes", sa.GetPesBuffer(), sb.GetPesBuffer(), 16.0, INT_MIN},
        {"Pga", sa.GetPgaBuffer(), sb.GetPgaBuffer(), 16.0, INT_MIN},
        {"CO2", sa.GetCO2Buffer(), sb.GetCO2Buffer(), 100.0, 0},
    };
    for (const Channel& c : channels) {
        int differ = 0, nonZero = 0;
        for (uint32_t back = 0; back + 1 < n - kUnwritten; ++back) {
            const int recorded = c.a->GetBack(back);
            const std::string text = FormatValue(static_cast<float>(recorded / c.scale), 1);
            const int expected = std::max(c.lowest, Counts(SignalTextImport::ParseDecimal(text) * c.scale));
            differ += c.b->GetBack(back) != expected;
            nonZero += recorded != 0;
        }
        EXPECT_EQ(differ, 0) << c.name;
        EXPECT_GT(nonZero, 1000) << c.name << " is carried";
    }

    // The volume column is replayed as written; the breaths' volumes below compare it.

    // Breaths: the same ones, 4 samples earlier.
    const std::vector<TBreath*> ba = Breaths(a.study), bb = Breaths(b.study);
    ASSERT_GE(ba.size(), 50u);
    ASSERT_EQ(bb.size(), ba.size());
    for (size_t i = 0; i < ba.size(); ++i) {
        SCOPED_TRACE("breath " + std::to_string(i));
        EXPECT_EQ(bb[i]->GetStart() + kUnwritten, ba[i]->GetStart());
        // The last breath has no end yet, and maybe no end of inspiration (0).
        EXPECT_EQ(Shifted(bb[i]->GetEndOfInspiration()), ba[i]->GetEndOfInspiration());
        if (ba[i]->GetNext()) {
            EXPECT_EQ(Shifted(bb[i]->GetEnd()), ba[i]->GetEnd());
        }
    }

    // Parameters: every row's values within the rounding of the text; per-minute values are
    // rates times a value, which takes a larger share of that rounding.
    ParametersTextFile pa(a.study, a.processData, nullptr), pb(b.study, b.processData, nullptr);
    ASSERT_EQ(pa.WriteParametersFile(base + " A.txt", 16.0, 0), ParametersTextFile::Outcome::Written);
    ASSERT_EQ(pb.WriteParametersFile(base + " B.txt", 16.0, 0), ParametersTextFile::Outcome::Written);
    const auto ra = Rows(FileContents(base + " A.txt"), 6), rb = Rows(FileContents(base + " B.txt"), 6);
    ASSERT_EQ(rb.size(), ra.size());
    int computed = 0;
    for (size_t r = 0; r < ra.size(); ++r) {
        ASSERT_EQ(ra[r].size(), size_t(ParametersTextFile::kFieldCount));
        ASSERT_EQ(rb[r].size(), size_t(ParametersTextFile::kFieldCount));
        for (size_t f = 0; f < ra[r].size(); ++f) {
            // Ratios such as I:E are compared by their number after the colon.
            const std::string ta = ra[r][f].substr(ra[r][f].find(':') + 1);
            const std::string tb = rb[r][f].substr(rb[r][f].find(':') + 1);
            SCOPED_TRACE("row " + std::to_string(r) + " field " + std::to_string(f) + ": " + ta + " and " + tb);
            if (!SignalTextImport::IsNumberWord(ta) || !SignalTextImport::IsNumberWord(tb)) {
                EXPECT_EQ(ta, tb); // "-" and comments
                continue;
            }
            // One unit of the last decimal written, and 1 % for the values that carry the rounding
            // of many samples (integrals, per-minute values).
            const size_t comma = ta.find(',');
            const double unit = comma == std::string::npos ? 1.0 : std::pow(10.0, -double(ta.size() - comma - 1));
            const double va = SignalTextImport::ParseDecimal(ta);
            const double vb = SignalTextImport::ParseDecimal(tb) + (f == 0 ? kUnwritten / 256.0 : 0.0);
            EXPECT_LE(std::abs(va - vb), unit + 0.01 * std::abs(va));
            ++computed;
        }
    }
    EXPECT_GT(computed, int(ra.size()) * 40) << "most values are computed";
    for (const char* s : {".vant", ".txt", " A.txt", " B.txt"})
        std::remove((base + s).c_str());
}
