/*
 * Checks the tab-separated parameters file that ParametersTextFile writes: its fixed header and
 * unit lines, one row per written breath with mechanics, analysis and capnography columns, the
 * progress reports, marked-breath selection, comment text, failure outcomes and time formatting.
 * Studies come either from FlatStudy, which lays all-zero samples and hand-placed breaths, or from
 * a synthetic lung fed frame by frame through FramePipeline. Analyses implements every analysis
 * interface with fixed results so each column's text can be predicted. Each test calls
 * WriteParametersFile on the fixture's path, reads the file back with Rows, and splits rows with
 * Fields to compare exact text.
 */
#include "app/ParametersTextFile.h"

#include "analysis/CapnographyAnalysis.h"

#include "acquisition/FramePipeline.h"
#include "model/AnalysisInterfaces.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "platform/FormatValue.h"
#include "tests/app/TextFileTest.h"
#include "tests/fixtures/NullFrameView.h"
#include "tools/sim/SyntheticLung.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

// Expected first five lines of every file: every line ends in CRLF, and the column-name line ends
// each name with a tab, so it closes with "\t\r\n" just like a data row.
const std::string kHeader =
    "Vantoria - Vantrel acquisition system - review\r\n"
    "Parameters file\r\n"
    "Serial Number:\t-\r\n"
    "SW version:\t1.38b\tFile version:\t1.15\t\r\n"
    "Time\tRR\tRSBI\tPplat\tVT\tTi\tTe\tI:E\tMV\tNIP\tPEEP\tPEF\tPIF\tPIP\tVTi\tVTe\tTi/Tt\tCdyn\tMAP\tRAW\t"
    "Cstat\tPEP\tPIMAX\tPEMAX\tP01\tPLei\tPLee\tDrivingPaw\tDrivingPL\tPesSwing\tPEEPidyn\tCLdyn\t"
    "PTP-PEEPi\tPTP-NonPEEPi\tPTP-Res\tPTP-System\tPTP-Patient\tPTP-Ventilator\t"
    "PTP-PEEPiMin\tPTP-NonPEEPiMin\tPTP-ResMin\tPTP-SystemMin\tPTP-PatientMin\tPTP-VentilatorMin\t"
    "WOBresInsp\tWOBresEsp\tWOBresEspAct\tWOBelast\tWOBelastPEEPi\tWOBelastInspNeg\t"
    "WOBresInspMin\tWOBresEspMin\tWOBresEspActMin\tWOBelastMin\tWOBelastPEEPiMin\tWOBelastInspNegMin\t"
    "StressIndex\tStressIndexTransp\tEtCO2\tVCO2\tVCO2insp\tVCO2min\tVTeAvg\tPACO2\tPECO2\tPaCO2\tVDbr/VT\t"
    "VDbe/VT\tVDphys\tVDaw\tVDalv\tVTalv\tVDalv/VTalv\tVDaw/VT\tVDalv/VT\tSIII\tAvgCount\tSpO2\tComments\tIBW\t\r\n";

// Expected sixth line for CO2 unit 0: the CO2 columns read mmHg, and the other columns match every
// UnitLine result, as CO2ColumnsCarryTheCO2Unit checks.
const std::string kUnitLine =
    "sec\tbpm\tbpm/l\tcmH2O\tml\tsec\tsec\t-\tl\tcmH2O\tcmH2O\tl/min\tl/min\tcmH2O\tml\tml\t-\tml/cmH2O\tcmH2O\t"
    "cmH2O/l/min\tml/cmH2O\tcmH2O\tcmH2O\tcmH2O\tcmH2O\t"
    "cmH2O\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tcmH2O\tml/cmH2O\t"
    "cmH2O.s\tcmH2O.s\tcmH2O.s\tcmH2O.s\tcmH2O.s\tcmH2O.s\t"
    "cmH2O.s/min\tcmH2O.s/min\tcmH2O.s/min\tcmH2O.s/min\tcmH2O.s/min\tcmH2O.s/min\t"
    "cmH2O.l\tcmH2O.l\tcmH2O.l\tcmH2O.l\tcmH2O.l\tcmH2O.l\t"
    "cmH2O.l/min\tcmH2O.l/min\tcmH2O.l/min\tcmH2O.l/min\tcmH2O.l/min\tcmH2O.l/min\t"
    "-\t-\tmmHg\tml\tml\tml/min\tml\tmmHg\tmmHg\tmmHg\t-\t-\tml\tml\tml\tml\t-\t-\t-\tmmHg/ml\tn\t%\t-\tKg\t\r\n";

// Returned by several fixed results so that the writer's text for a missing value, "-", shows up
// in the expected rows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns the text before each tab, so "a\tb\t\r\n" gives {"a", "b"}; a tab inside a stored
// comment yields one extra field, which RowsOfARecordedLung counts on.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', from)) {
        fields.push_back(line.substr(from, tab - from));
        from = tab + 1;
    }
    // Each field, the last one included, must be closed by a tab, leaving only CRLF; a mismatch is
    // recorded as a failure, but the fields are still returned.
    EXPECT_EQ(line.substr(from), "\r\n");
    return fields;
}

// Analyses with a distinct value per result. The stress index hands out its result once.
struct Analyses : IPtpAnalysis, ICampbellAnalysis, IStressIndexAnalysis, ICapnographyAnalysis,
                  ParametersTextFile::Capnography
{
    // Counts calls of the nine-argument LoadBreath; the writer makes one per row, so two rows give
    // 2.
    int loads = 0;
    // Counts SetBreath calls, which are the capnography recomputes; the tests expect exactly one
    // per written breath.
    int recomputed = 0;
    // After the first TakeStressIndex it becomes 0, so only the first row prints 1.25, rounded to
    // "1.3", and later rows print "0.0".
    double stressIndex = 1.25;

    void LoadBreath(uint32_t, uint32_t, uint32_t, TDataBuffer*, TDataBuffer*, TDataBuffer*, TDataBuffer*, double,
                    uint32_t) override
    {
        ++loads;
    }
    void LoadBreath(uint32_t, uint32_t, uint32_t, TDataBuffer*, TDataBuffer*, double, int) override {}
    void Reset() override {}
    double GetPtpPeepi() const override { return 1.25; }
    double GetPtpNonPeepi() const override { return 2.0; }
    double GetPtpRes() const override { return 0.04; }
    double GetPtpSystem() const override { return kNaN; }
    double GetPtpPatient() const override { return 12345.0; }
    double GetPtpVentilator() const override { return -3.0; }
    double GetWobInsp() const override { return 0.15; }
    double GetWobEsp() const override { return 0.25; }
    double GetWobEspAct() const override { return 0.0; }
    double GetWobElast() const override { return 0.5; }
    double GetWobPeepi() const override { return kNaN; }
    double GetWobElastNeg() const override { return 1.0; }

    void OnBreath(uint32_t, uint32_t, TDataBuffer*, TDataBuffer*, uint32_t, TDataBuffer*) override {}
    void CopyBreath(uint32_t, uint32_t, TDataBuffer*, TDataBuffer*, TDataBuffer*) override {}
    void Compute() override {}
    void ShowResults(int) override {}
    void Restart(int) override {}
    // std::exchange returns the stored value and leaves 0.0 behind.
    double TakeStressIndex() override { return std::exchange(stressIndex, 0.0); }
    double TakeStressIndexTransp() override { return 0.0; }
    double GetIntervalMinutes() const override { return 3.0; }

    void SetSignalBuffers(TDataBuffer*, TDataBuffer*) override {}
    void SetBreath(TBreath*, bool) override { ++recomputed; }
    void OnBreath(TBreath*, bool) override {}
    double GetEtCO2() const override { return 38.04; }
    double GetVCO2() const override { return 20.0; }
    double GetVCO2insp() const override { return 0.5; }

    double GetVCO2Min() const override { return 300.0; }
    double GetVTeAvg() const override { return kNaN; }
    double GetPACO2() const override { return 36.6; }
    double GetPECO2() const override { return 25.0; }
    double GetPaCO2() const override { return 40.0; }
    double GetVdVtBohr() const override { return 0.256; }
    double GetVdVtBohrEnghoff() const override { return 0.375; }
    double GetVDphys() const override { return 187.5; }
    double GetVDaw() const override { return 150.0; }
    double GetVDalv() const override { return 37.5; }
    double GetVTalv() const override { return 350.0; }
    double GetVdalvVtalv() const override { return 0.1071; }
    double GetVdawVt() const override { return 0.3; }
    double GetVdalvVt() const override { return 0.075; }
    double GetSIII() const override { return 0.0124996; }
    int GetAverageCount() const override { return 5; }
};

// Every test writes to the file "p01 Parameters.txt" inside the folder that TextFileTest provides.
class ParametersTextFileTest : public TextFileTest
{
protected:
    ParametersTextFileTest() : TextFileTest("p01 Parameters.txt") {}

    std::vector<std::string> CapnographyRows(double co2Scatter);

    // The rows after the six header lines.
    std::vector<std::string> Rows() const
    {
        // The header check only records a failure; the rows are still split.
        const std::string text = Contents();
        EXPECT_EQ(text.substr(0, kHeader.size()), kHeader);
        std::vector<std::string> rows;
        int line = 0;
        // Splits at each CRLF and keeps the CRLF with its row; a trailing piece without CRLF is
        // dropped, and a CRLF inside a comment would split that row in two.
        for (size_t from = 0; from < text.size(); ++line) {
            const size_t end = text.find("\r\n", from);
            if (end == std::string::npos)
                break;
            if (line >= 6)
                rows.push_back(text.substr(from, end + 2 - from));
            from = end + 2;
        }
        return rows;
    }
};

// A study of flat signals with breaths of 4 s from 1 s on: only the rate is computed.
struct FlatStudy
{
    // The same Analyses serves all four analysis slots of ProcessData and the file's capnography;
    // with nullptr, every slot is empty.
    explicit FlatStudy(int breaths, Analyses* analyses = nullptr)
        : processData(analyses, analyses, analyses, analyses, nullptr, study.GetLiveSignals()),
          file(study, processData, analyses)
    {
        study.ResetSignals(0);
        // 256 leading zero samples plus 1024 for each breath; the 4 s breaths from 1 s on imply
        // 256 samples per second.
        for (int k = 0; k < 256 + 1024 * breaths; ++k)
            study.GetLiveSignals()->PushSamples(0, 0, 0, 0, 0, 0, 0, 0, 0);
        TBreath* previous = nullptr;
        for (int n = 0; n < breaths; ++n) {
            const uint32_t start = 256 + 1024 * n;
            // Breath n covers samples 256 + 1024n up to the next breath's start, numbered from 1
            // and chained to the previous breath.
            auto* b = new TBreath(&study, start, start + 1024, n + 1, nullptr, previous);
            study.AppendBreath(b);
            previous = b;
        }
    }
    // Walks the breath chain from the first breath without a null check, so the number must exist.
    TBreath& Breath(int number) const
    {
        TBreath* b = study.GetFirstBreath();
        while (b->GetNumber() != number)
            b = b->GetNext();
        return *b;
    }

    // Declared before processData and file so it is constructed first: both of their initializers
    // use study.
    StudyData study;
    ProcessData processData;
    ParametersTextFile file;
};

// Each missing value is written as "-" followed by its tab terminator.
std::string Dashes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "-\t";
    return text;
}

} // namespace

TEST_F(ParametersTextFileTest, OneBreathGivesTheHeaderLinesOnly)
{
    FlatStudy flat(1);
    std::vector<int> progress;
    // The only breath has no successor, so no row is written; progress reports just the final 100.
    EXPECT_EQ(flat.file.WriteParametersFile(path, 16.0, 0, [&](int p) { progress.push_back(p); }),
              ParametersTextFile::Outcome::Written);
    EXPECT_EQ(Contents(), kHeader + kUnitLine);
    EXPECT_EQ(progress, std::vector<int>{100});
    // The file is closed once the write returns.
    EXPECT_FALSE(flat.file.IsOpen());

    // Searching back from the tab before the last CRLF finds the CRLF that ends the version line;
    // two bytes on is the start of the column names.
    const size_t columnLine = kHeader.rfind("\r\n", kHeader.size() - 3) + 2;
    EXPECT_EQ(Fields(kHeader.substr(columnLine)).size(), size_t(ParametersTextFile::kFieldCount));
    EXPECT_EQ(Fields(kUnitLine).size(), size_t(ParametersTextFile::kFieldCount));
}

TEST_F(ParametersTextFileTest, CO2ColumnsCarryTheCO2Unit)
{
    struct Case
    {
        int co2Unit;
        const char* unit;
    };
    // Units 0 to 2 have names; 3 and -1 are outside that range and fall back to "-".
    const Case cases[] = {{0, "mmHg"}, {1, "kPa"}, {2, "%"}, {3, "-"}, {-1, "-"}};
    for (const Case& c : cases) {
        const std::vector<std::string> units = Fields(ParametersTextFile::UnitLine(c.co2Unit));
        ASSERT_EQ(units.size(), size_t(ParametersTextFile::kFieldCount));
        // Columns EtCO2, PACO2, PECO2, PaCO2 and SIII, counted from 1.
        for (int column : {59, 64, 65, 66})
            EXPECT_EQ(units[column - 1], c.unit) << c.co2Unit << " column " << column;
        // Index 75 is SIII, whose unit is the CO2 unit per ml.
        EXPECT_EQ(units[75], std::string(c.unit) + "/ml") << c.co2Unit;
        std::vector<std::string> others = units;
        // Puts back the default text in the five CO2 columns, so the comparison proves that no
        // other column depends on the unit.
        for (int column : {59, 64, 65, 66, 76})
            others[column - 1] = Fields(kUnitLine)[column - 1];
        EXPECT_EQ(others, Fields(kUnitLine)) << c.co2Unit;
    }
}

TEST_F(ParametersTextFileTest, RowsOfARecordedLung)
{
    // Per the parameters above, the expected values follow: RSBI 30.0 = 15 bpm / 0.5 l, MV 7.50 =
    // 15 x 0.5 l, DrivingPaw 10.0 = Pplat 15 - PEEP 5, I:E 1:2.0 = 1.33 : 2.67.
    SyntheticLungParams params; // volume control, R 10, C 50, Ccw 200, PEEP 5, 15/min, 500 ml
    SyntheticLung lung(params);
    StudyData study;
    Analyses analyses;
    ProcessData processData(&analyses, &analyses, &analyses, &analyses, nullptr, study.GetLiveSignals());
    NullFrameView view;
    FramePipeline pipeline(FramePipeline::Program::Acquisition, study, processData, view, nullptr, nullptr);
    pipeline.ResetAcquisition();
    processData.Reset();
    processData.SetFlowScale(lung.FlowScale());
    processData.SetPressureScale(lung.PressureScale());
    // 3072 samples, which is 12 s at 256 samples per second: three 4 s breaths, the last one still
    // open.
    for (int i = 0; i < 256 * 12; ++i) {
        const LungSample s = lung.Next();
        pipeline.ProcessMonitorFrame(s.messageId, s.messageValue, s.flow, s.volume, s.paw, s.pes, s.pga, s.co2,
                                     s.extra);
    }
    study.SetBodyWeight(70.25f);
    study.GetFirstBreath()->SetSpO2(97.5f);
    study.GetFirstBreath()->AppendComment("cough\tsuction \xC3\xA9");
    // Clears the loads made during acquisition so that only the writer's loads are counted.
    analyses.loads = 0;

    ParametersTextFile file(study, processData, &analyses);
    std::vector<int> progress;
    // Pressure scale and CO2 unit 1 are passed to the writer.
    ASSERT_EQ(file.WriteParametersFile(path, lung.PressureScale(), 1, [&](int p) { progress.push_back(p); }),
              ParametersTextFile::Outcome::Written);

    const std::string mechanics = "15.0\t30.0\t15.0\t500\t1.33\t2.67\t1:2.0\t7.50\t0.0\t5.0\t60.3\t29.1\t19.8\t"
                                  "500\t500\t0.33\t33.8\t8.3\t0.17\t50.0\t15.0\t-\t-\t-\t"
                                  "9.5\t2.0\t10.0\t7.5\t0.0\t0.0\t66.7\t";
    // Per minute: times RR 15; 12345 has more than 4 integer digits, NaN stays "-".
    const std::string analysed = "1.3\t2.0\t0.0\t-\t1.235E+004\t-3.0\t18.8\t30.0\t0.6\t-\t1.852E+005\t-45.0\t"
                                 "0.2\t0.3\t0.0\t0.5\t-\t1.0\t2.3\t3.8\t0.0\t7.5\t-\t15.0\t";
    // The engine's fixed results at the default precision: 38.04 prints "38.0", 0.256 prints
    // "0.26", 0.0124996 prints "0.012".
    const std::string capnography = "38.0\t20.0\t0.5\t300.0\t-\t36.6\t25.0\t40.0\t0.26\t0.38\t187.5\t150.0\t"
                                    "37.5\t350.0\t0.107\t0.300\t0.075\t0.012\t5.0\t";
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Row 0 carries breath 1's SpO2 with two decimals, its comment bytes as converted by the
    // writer, and body weight 70.25 printed as "70.3"; the row starts at 2.66 s.
    EXPECT_EQ(rows[0], "2.66\t" + mechanics + analysed + "1.3\t0.0\t" + capnography +
                           "97.50\tcough\tsuction \xE9\t70.3\t\r\n");
    // The stress index is taken once; the comment's TAB shifted the first row only.
    EXPECT_EQ(rows[1], "6.66\t" + mechanics + analysed + "0.0\t0.0\t" + capnography + "-\t\t70.3\t\r\n");
    EXPECT_EQ(Fields(rows[0]).size(), size_t(ParametersTextFile::kFieldCount) + 1);
    EXPECT_EQ(Fields(rows[1]).size(), size_t(ParametersTextFile::kFieldCount));
    // One LoadBreath for each of the two rows.
    EXPECT_EQ(analyses.loads, 2);
    // One percentage per written row, here 1 of 2 and 2 of 2, then a closing 100.
    EXPECT_EQ(progress, (std::vector<int>{50, 100, 100}));

    // Pes swing and PEEPi,dyn are counts: without a pressure scale they have no value.
    ASSERT_EQ(file.WriteParametersFile(path, 0.0, 1), ParametersTextFile::Outcome::Written);
    const std::vector<std::string> unscaled = Fields(Rows().at(1));
    EXPECT_EQ(unscaled[29], "-");
    EXPECT_EQ(unscaled[30], "-");
}

// A recorded lung of 500 ml breaths with a square capnogram (40 mmHg after 150 ml), scattered by
// co2Scatter, through the acquisition's per-frame step into its capnography engine; the rows of
// its parameters file.
std::vector<std::string> ParametersTextFileTest::CapnographyRows(double co2Scatter)
{
    // With a zero slope and zero rise fraction the CO2 steps straight to 40 mmHg, which yields the
    // square capnogram.
    SyntheticLungParams params;
    params.alveolarCo2 = 40;
    params.co2Slope = 0;
    params.co2RiseFraction = 0;
    params.co2Scatter = co2Scatter;
    SyntheticLung lung(params);
    StudyData study;
    CapnographyAnalysis engine(&study, 100.0);
    // Only the capnography slot is filled, with the real engine; the other analyses are absent.
    ProcessData processData(nullptr, nullptr, nullptr, &engine, nullptr, study.GetLiveSignals());
    NullFrameView view;
    FramePipeline pipeline(FramePipeline::Program::Acquisition, study, processData, view, nullptr, nullptr);
    processData.SetFlowScale(lung.FlowScale());
    processData.SetPressureScale(lung.PressureScale());
    for (const LungSample& s : lung.Generate(32))
        pipeline.ProcessMonitorFrame(s.messageId, s.messageValue, s.flow, s.volume, s.paw, s.pes, s.pga, s.co2,
                                     s.extra);

    ParametersTextFile file(study, processData, &engine);
    // CO2 unit 0, so these columns are in mmHg.
    EXPECT_EQ(file.WriteParametersFile(path, lung.PressureScale(), 0), ParametersTextFile::Outcome::Written);
    return Rows();
}

namespace {
// Zero-based field indices: EtCO2 is column 59, and AvgCount, column 77, directly follows the 18
// capnography columns at 58 to 75.
constexpr size_t kEtCO2 = 58, kAvgCount = 76;
} // namespace

// The capnography columns read the engine after each breath's recompute: "-" while a breath has
// fewer than N breaths before it, the average of the last four from then on.
TEST_F(ParametersTextFileTest, CapnographyColumnsComeFromTheEngine)
{
    const std::vector<std::string> rows = CapnographyRows(0);
    ASSERT_GE(rows.size(), 6u);
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> f = Fields(rows[r]);
        ASSERT_EQ(f.size(), size_t(ParametersTextFile::kFieldCount));
        // AvgCount is the engine's window of four breaths, written on every row, whether or not it
        // is full yet.
        EXPECT_EQ(f[kAvgCount], "4.0");
        // The first four rows lack four earlier breaths, so every capnography column reads "-".
        if (r < 4) {
            for (size_t i = kEtCO2; i < kAvgCount; ++i)
                EXPECT_EQ(f[i], "-") << "row " << r << " field " << i;
            continue;
        }
        EXPECT_EQ(f[kEtCO2], "40.0") << r;
        // VTeAvg; the last row's breath is followed by the open breath, so its average holds three.
        EXPECT_EQ(f[kEtCO2 + 4], r + 1 < rows.size() ? "500.0" : "-") << r;
        EXPECT_EQ(f[kEtCO2 + 7], "40.0") << r;      // PaCO2
        // 0.30 = 150 ml of dead space / 500 ml.
        EXPECT_EQ(f[kEtCO2 + 8], "0.30") << r;      // VDbr/VT
        EXPECT_EQ(f[kEtCO2 + 11].substr(0, 2), "12") << r; // VDaw of a vertical front, 120..129 ml
    }
}

// CO2 that no curve follows: the columns of the fitted curve read "-", those of the average itself
// keep their values.
TEST_F(ParametersTextFileTest, CapnographyColumnsOfAFailedFitReadDashOnly)
{
    // A scatter of 40 makes the CO2 too noisy for any fitted curve.
    const std::vector<std::string> rows = CapnographyRows(40);
    ASSERT_GE(rows.size(), 6u);
    // PACO2, VDbr/VT, VDphys, VDalv, VDalv/VTalv, VDalv/VT, SIII.
    const size_t fromTheFit[] = {kEtCO2 + 5, kEtCO2 + 8, kEtCO2 + 10, kEtCO2 + 12, kEtCO2 + 14, kEtCO2 + 16,
                                 kEtCO2 + 17};
    constexpr size_t kVTeAvg = kEtCO2 + 4;
    for (size_t r = 4; r < rows.size(); ++r) {
        const std::vector<std::string> f = Fields(rows[r]);
        ASSERT_EQ(f.size(), size_t(ParametersTextFile::kFieldCount));
        for (size_t i = kEtCO2; i < kAvgCount; ++i) {
            // A field must read "-" exactly when it comes from the fit, or when it is the last
            // row's VTeAvg.
            const bool fitted = std::find(std::begin(fromTheFit), std::end(fromTheFit), i) != std::end(fromTheFit);
            // The last row's average holds three breaths: no VTeAvg.
            const bool none = fitted || (i == kVTeAvg && r + 1 == rows.size());
            EXPECT_EQ(f[i] == "-", none) << "row " << r << " field " << i << ": " << f[i];
        }
        // PaCO2 still reads 40.0 when the fit fails.
        EXPECT_EQ(f[kEtCO2 + 7], "40.0") << r; // PaCO2
    }
}

TEST_F(ParametersTextFileTest, NotComputedValuesReadDash)
{
    struct Case
    {
        char separator;
        const char *time, *rr, *zero;
    };
    const Case cases[] = {{'.', "1.00\t", "15.0\t", "0.0\t"}, {',', "1,00\t", "15,0\t", "0,0\t"}};
    for (const Case& c : cases) {
        // Both the writer's numbers and the breath start time follow the decimal separator.
        SetDecimalSeparator(c.separator);
        FlatStudy flat(2);
        ASSERT_EQ(flat.file.WriteParametersFile(path, 16.0, 0), ParametersTextFile::Outcome::Written);
        // RR, PEEP, MAP and PLee of a flat breath are computed; without a stress-index analysis its
        // columns read 0; the comment is empty.
        const std::string z = c.zero;
        // For a flat study the zero fields are indices 10 PEEP, 18 MAP, 26 PLee and 56 to 57 for
        // the stress indices; AvgCount and SpO2 are among the last 20 dashes, then an empty
        // comment and IBW "-", 80 fields in all.
        EXPECT_EQ(Rows(), std::vector<std::string>{c.time + (c.rr + Dashes(8)) + z + Dashes(7) + z + Dashes(7) + z +
                                                   Dashes(29) + z + z + Dashes(20) + "\t-\t\r\n"})
            << c.separator;
    }
}

TEST_F(ParametersTextFileTest, MarkedBreathsOnlyWhenAnyIsMarked)
{
    struct Case
    {
        std::vector<int> marked;
        std::vector<std::string> times; // of the rows written
        std::vector<int> progress;
    };
    // Unmarked, every breath that has a successor is written; once any breath is marked, only
    // marked breaths with a successor are. Progress counts the rows to be written.
    const Case cases[] = {
        {{}, {"1.00", "5.00"}, {50, 100, 100}},
        {{3}, {}, {100}}, // the last breath has no successor
        {{2}, {"5.00"}, {100, 100}},
        {{1, 3}, {"1.00"}, {100, 100}},
    };
    for (const Case& c : cases) {
        Analyses analyses;
        FlatStudy flat(3, &analyses);
        for (int number : c.marked)
            flat.Breath(number).SetMarked(true);
        std::vector<int> progress;
        ASSERT_EQ(flat.file.WriteParametersFile(path, 16.0, 0, [&](int p) { progress.push_back(p); }),
                  ParametersTextFile::Outcome::Written);
        std::vector<std::string> times;
        for (const std::string& row : Rows())
            times.push_back(row.substr(0, row.find('\t')));
        EXPECT_EQ(times, c.times) << c.marked.size();
        EXPECT_EQ(progress, c.progress) << c.marked.size();
        // Breaths that are skipped are never recomputed.
        EXPECT_EQ(analyses.recomputed, int(c.times.size())) << "only written breaths are recomputed";
    }
}

TEST_F(ParametersTextFileTest, CommentIsWrittenAsStored)
{
    struct Case
    {
        std::string comment, field;
    };
    // Longer than any one conversion buffer: the row is written whole.
    const std::string longText(20000, 'x');
    const Case cases[] = {
        {"", ""},
        {"Pause \xE2\x80\x93 60 \xC2\xB0", "Pause \x96 60 \xB0"},
        {"line\r\nbreak", "line\r\nbreak"},
        {longText + "\xC3\xA9", longText + "\xE9"},
    };
    for (const Case& c : cases) {
        FlatStudy flat(2);
        // With two breaths only breath 1 gets a row, so its comment and the IBW "-" end the file.
        flat.Breath(1).AppendComment(c.comment);
        ASSERT_EQ(flat.file.WriteParametersFile(path, 16.0, 0), ParametersTextFile::Outcome::Written);
        const std::string text = Contents();
        const std::string ending = "\t" + c.field + "\t-\t\r\n";
        EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << c.comment.substr(0, 20);
    }
}

TEST_F(ParametersTextFileTest, FileThatCannotBeCreatedGetsNothing)
{
    TextFileWriter holder;
    // The fixture's path stays open in holder, and the test expects the writer to fail to create
    // it again.
    ASSERT_TRUE(holder.Create(path));
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    Analyses analyses;
    FlatStudy flat(3, &analyses);
    // The cases are a missing directory, a directory, the file held open, and a FIFO; none of them
    // may create a file.
    for (const std::string& name : {folder + "/missing/p01 Parameters.txt", folder, path, fifo}) {
        int calls = 0;
        EXPECT_EQ(flat.file.WriteParametersFile(name, 16.0, 0, [&](int) { ++calls; }),
                  ParametersTextFile::Outcome::NotCreated)
            << name;
        // No progress is reported, nothing stays open, no row can be written, and no breath is
        // recomputed.
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(flat.file.IsOpen());
        EXPECT_FALSE(flat.file.WriteParametersRow(flat.Breath(1), false));
    }
    EXPECT_EQ(analyses.recomputed, 0);
    // The FIFO is removed explicitly.
    std::remove(fifo.c_str());
}

TEST_F(ParametersTextFileTest, FailedWriteIsReportedAndEndsTheRows)
{
    struct stat st{};
    if (::stat("/dev/full", &st) != 0)
        GTEST_SKIP() << "no /dev/full";
    Analyses analyses;
    FlatStudy flat(4, &analyses);
    std::vector<int> progress;
    // Header and rows fit in the buffer: the failure shows at the close.
    EXPECT_EQ(flat.file.WriteParametersFile("/dev/full", 16.0, 0, [&](int p) { progress.push_back(p); }),
              ParametersTextFile::Outcome::WriteFailed);
    // Four breaths give three rows: 33, 66 and 100 percent, then the final 100, all before the
    // close reports the failure.
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100, 100}));
    EXPECT_FALSE(flat.file.IsOpen());

    // A first row longer than the buffer fails at once; the later breaths are not recomputed.
    analyses.recomputed = 0;
    flat.Breath(1).AppendComment(std::string(100000, 'x'));
    EXPECT_EQ(flat.file.WriteParametersFile("/dev/full", 16.0, 0), ParametersTextFile::Outcome::WriteFailed);
    // Only breath 1 is recomputed: the failed write ends the rows.
    EXPECT_EQ(analyses.recomputed, 1);
}

TEST_F(ParametersTextFileTest, TimeIsTheBreathStartWithTwoDecimals)
{
    struct Case
    {
        uint32_t start;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.00"},
        {31, "0.12"},          // 0.12109375
        {32, "0.13"},          // 0.125: a tie goes up
        {255, "1.00"},         // 0.99609375 carries into the seconds
        {3000000, "11718.75"}, // more digits than a value text has
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFileWriter::SampleTimeText(c.start, 2), c.text) << c.start;
}
