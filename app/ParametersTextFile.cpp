/*
 * Writes the tab-separated parameters file of a study. It writes a header, a column-name line and
 * a unit line, then one row per exported breath. The name and unit lines are built in ColumnsLine,
 * and the row fields in RowText; both come from the same column tables, so the lines stay in step.
 * WriteParametersFile creates the file and picks the breaths. It then either recomputes every row
 * on the export thread through WriteParametersRow, or first hands all rows but the last to
 * ParameterRowWorkers and collects them in order, leaving the last to the program's own
 * ProcessData. Progress is reported after each row.
 */
#include "app/ParametersTextFile.h"

#include "app/ParameterRowWorkers.h"

#include "model/ParameterCatalogue.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "platform/FormatValue.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#include <iterator>
#include <limits>

namespace {

constexpr int kTimeDecimals = 2;
// The columns written in fixed notation have no 4-digit limit.
constexpr int kFixedSignificantDigits = 10;
constexpr int kCo2UnitId = 109;

// The monitor's breath values, in id order; 26 (the status word) has no breath value.
constexpr int kBreathIds[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                              27, 28, 29};

using ProcessGetter = double (ProcessData::*)() const;

// One column read from the analysis results: its header name and the ProcessData getter that gives
// its value.
struct ProcessColumn
{
    const char* name;
    ProcessGetter value;
};

// Each group is written twice: as it is, then per minute (times the breath's RR).
const ProcessColumn kPtpColumns[] = {
    {"PTP-PEEPi", &ProcessData::GetPtpPeepi},   {"PTP-NonPEEPi", &ProcessData::GetPtpNonPeepi},
    {"PTP-Res", &ProcessData::GetPtpRes},       {"PTP-System", &ProcessData::GetPtpSystem},
    {"PTP-Patient", &ProcessData::GetPtpPatient}, {"PTP-Ventilator", &ProcessData::GetPtpVentilator},
};
// The work-of-breathing columns. Like the pressure-time products, they are written once as they
// are and once per minute.
const ProcessColumn kWobColumns[] = {
    {"WOBresInsp", &ProcessData::GetWobInsp},  {"WOBresEsp", &ProcessData::GetWobEsp},
    {"WOBresEspAct", &ProcessData::GetWobEspAct}, {"WOBelast", &ProcessData::GetWobElast},
    {"WOBelastPEEPi", &ProcessData::GetWobPeepi}, {"WOBelastInspNeg", &ProcessData::GetWobElastNeg},
};

// ColumnsLine gives these totals their units by position in totalUnits, so this order must match
// that array.
const ProcessColumn kCapnographyTotals[] = {
    {"EtCO2", &ProcessData::GetEtCO2},
    {"VCO2", &ProcessData::GetVCO2},
    {"VCO2insp", &ProcessData::GetVCO2insp},
};

// How a capnography column gets its unit. Co2 uses the text of the CO2-unit setting, Co2PerMl adds
// "/ml" to that text, and Text uses the column's own fixed text.
enum class Unit { Co2, Co2PerMl, Text };

struct CapnographyColumn
{
    const char* name;
    Unit unit;
    const char* unitText;
    double (ParametersTextFile::Capnography::*value)() const;
    // Each column has its own decimal count, so ratios such as VDalv/VT keep 3 decimals while
    // volumes keep 1.
    int decimals;
};

using Capno = ParametersTextFile::Capnography;
const CapnographyColumn kCapnographyColumns[] = {
    {"VCO2min", Unit::Text, "ml/min", &Capno::GetVCO2Min, 1},
    {"VTeAvg", Unit::Text, "ml", &Capno::GetVTeAvg, 1},
    {"PACO2", Unit::Co2, nullptr, &Capno::GetPACO2, 1},
    {"PECO2", Unit::Co2, nullptr, &Capno::GetPECO2, 1},
    {"PaCO2", Unit::Co2, nullptr, &Capno::GetPaCO2, 1},
    {"VDbr/VT", Unit::Text, "-", &Capno::GetVdVtBohr, 2},
    {"VDbe/VT", Unit::Text, "-", &Capno::GetVdVtBohrEnghoff, 2},
    {"VDphys", Unit::Text, "ml", &Capno::GetVDphys, 1},
    {"VDaw", Unit::Text, "ml", &Capno::GetVDaw, 1},
    {"VDalv", Unit::Text, "ml", &Capno::GetVDalv, 1},
    {"VTalv", Unit::Text, "ml", &Capno::GetVTalv, 1},
    {"VDalv/VTalv", Unit::Text, "-", &Capno::GetVdalvVtalv, 3},
    {"VDaw/VT", Unit::Text, "-", &Capno::GetVdawVt, 3},
    {"VDalv/VT", Unit::Text, "-", &Capno::GetVdalvVt, 3},
    {"SIII", Unit::Co2PerMl, nullptr, &Capno::GetSIII, 3},
};

// NaN marks a value that has no result: no capnography results, or no pressure scale.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every field of the column, unit and data lines is followed by a TAB.
void Add(std::string& line, const std::string& field)
{
    line += field;
    line += '\t';
}

// The value is narrowed to float before formatting.
std::string Value(double value, int decimals) { return FormatValue(static_cast<float>(value), decimals); }

std::string UnitText(Unit unit, const char* text, const std::string& co2)
{
    switch (unit) {
    case Unit::Co2:
        return co2;
    case Unit::Co2PerMl:
        return co2 + "/ml";
    case Unit::Text:
        break;
    }
    return text;
}

// The line of names or of units, from the column tables.
std::string ColumnsLine(bool units, int co2Unit)
{
    // The CO2 unit text is fetched once and used by the totals and capnography columns. In the
    // name line it is fetched but not used.
    const std::string co2 = ParameterCatalogue::ParameterUnitText(kCo2UnitId, co2Unit);
    std::string line;
    // Each Add here must match, in order, an Add in RowText. The count is 1 time + 24 breath ids +
    // 7 mechanics + 12 PTP + 12 WOB + 2 stress + 3 totals + 15 capnography + 4 closing fields =
    // 80, which is kFieldCount.
    Add(line, units ? "sec" : "Time");
    for (int id : kBreathIds)
        Add(line, units ? ParameterCatalogue::ParameterUnitText(id, co2Unit)
                        : ParameterCatalogue::ParameterShortName(id));
    const char* const mechanics[][2] = {
        {"PLei", "cmH2O"},     {"PLee", "cmH2O"},     {"DrivingPaw", "cmH2O"}, {"DrivingPL", "cmH2O"},
        {"PesSwing", "cmH2O"}, {"PEEPidyn", "cmH2O"}, {"CLdyn", "ml/cmH2O"},
    };
    for (const auto& column : mechanics)
        Add(line, column[units ? 1 : 0]);
    // The plain group comes first, then the same names again with "Min" appended. For example,
    // PTP-Res is followed later in the line by PTP-ResMin, with unit cmH2O.s/min.
    const auto addGroup = [&](const auto& group, const char* unit, const char* perMinuteUnit) {
        for (const ProcessColumn& column : group)
            Add(line, units ? unit : column.name);
        for (const ProcessColumn& column : group)
            Add(line, units ? perMinuteUnit : std::string(column.name) + "Min");
    };
    addGroup(kPtpColumns, "cmH2O.s", "cmH2O.s/min");
    addGroup(kWobColumns, "cmH2O.l", "cmH2O.l/min");
    Add(line, units ? "-" : "StressIndex");
    Add(line, units ? "-" : "StressIndexTransp");
    const std::string totalUnits[] = {co2, "ml", "ml"};
    for (size_t i = 0; i < std::size(kCapnographyTotals); ++i)
        Add(line, units ? totalUnits[i] : kCapnographyTotals[i].name);
    for (const CapnographyColumn& column : kCapnographyColumns)
        Add(line, units ? UnitText(column.unit, column.unitText, co2) : column.name);
    Add(line, units ? "n" : "AvgCount");
    Add(line, units ? "%" : "SpO2");
    Add(line, units ? "-" : "Comments");
    Add(line, units ? "Kg" : "IBW");
    return line + "\r\n";
}

} // namespace

ParametersTextFile::ParametersTextFile(StudyData& study_, ProcessData& processData_,
                                       const Capnography* capnography_)
    : study(study_), processData(processData_), capnography(capnography_)
{
}

std::string ParametersTextFile::HeaderText()
{
    // The name line passes 0 as the CO2 unit. That is harmless, because with units false no unit
    // text is written.
    return "Vantoria - Vantrel acquisition system - review\r\n"
           "Parameters file\r\n"
           "Serial Number:\t-\r\n"
           "SW version:\t1.38b\tFile version:\t1.15\t\r\n" +
           ColumnsLine(false, 0);
}

std::string ParametersTextFile::UnitLine(int co2Unit) { return ColumnsLine(true, co2Unit); }

bool ParametersTextFile::CreateParametersFile(const std::string& fileName) { return file.Create(fileName); }

bool ParametersTextFile::CloseParametersFile() { return file.Close(); }

// Only stored here; WriteParametersFile decides at the start of each export whether the workers
// are used.
void ParametersTextFile::SetWorkers(Reanalysis reanalysis_, int workers_)
{
    reanalysis = std::move(reanalysis_);
    workers = workers_;
}

// analysed and results are passed in, not taken from the members. The export thread passes its own
// ProcessData, and each worker passes its own reanalysis, so the same code formats both.
std::string ParametersTextFile::RowText(ProcessData& analysed, const Capnography* results, TBreath& breath) const
{
    std::string row;
    Add(row, TextFileWriter::SampleTimeText(breath.GetStart(), kTimeDecimals));
    for (int id : kBreathIds)
        Add(row, ParameterCatalogue::ParameterText(breath, id));
    Add(row, Value(breath.GetPLei(), 1));
    Add(row, Value(breath.GetPLee(), 1));
    Add(row, Value(breath.GetDrivingPaw(), 1));
    Add(row, Value(breath.GetDrivingPL(), 1));
    // In counts; without a scale there is no value in cmH2O.
    const auto pressure = [this](double counts) {
        // Example: a swing of 250 counts at a scale of 50 counts per cmH2O is written as 5.0. At a
        // scale of 0 or below, the value is NaN.
        const double value = pressureScale > 0 ? counts / pressureScale : kNaN;
        return FormatValue(static_cast<float>(value), 1, kFixedSignificantDigits);
    };
    Add(row, pressure(analysed.GetPesSwing()));
    Add(row, pressure(analysed.GetPEEPiDyn()));
    Add(row, Value(breath.GetCL(), 1));
    const double rr = breath.GetRR();
    const auto addGroup = [&](const auto& group) {
        for (const ProcessColumn& column : group)
            Add(row, Value((analysed.*column.value)(), 1));
        for (const ProcessColumn& column : group)
            Add(row, Value((analysed.*column.value)() * rr, 1));
    };
    addGroup(kPtpColumns);
    addGroup(kWobColumns);
    Add(row, Value(analysed.TakeStressIndex(), 1));
    Add(row, Value(analysed.TakeStressIndexTransp(), 1));
    for (const ProcessColumn& column : kCapnographyTotals)
        Add(row, Value((analysed.*column.value)(), 1));
    for (const CapnographyColumn& column : kCapnographyColumns)
        Add(row, Value(results ? (results->*column.value)() : kNaN, column.decimals));
    Add(row, Value(results ? results->GetAverageCount() : kNaN, 1));
    Add(row, Value(breath.GetSpO2(), 2));
    Add(row, breath.GetComment());
    Add(row, Value(study.GetBodyWeight(), 1));
    return row + "\r\n";
}

bool ParametersTextFile::WriteParametersRow(TBreath& breath, bool anyBreathMarked)
{
    // A closed or failed file stops the row before the costly recompute.
    if (!file.IsOpen() || file.HasFailed())
        return false;
    // Unwritten unmarked breaths count as success, so a caller going through every breath does not
    // stop at them.
    if (anyBreathMarked && !breath.IsMarked())
        return true;
    // An export leaves the breath selection's display steps out.
    processData.RecomputeBreath(&breath, false);
    return file.Write(RowText(processData, capnography, breath));
}

bool ParametersTextFile::WriteRowsOnWorkers(const std::vector<TBreath*>& breaths, const std::function<bool()>& stop,
                                            const std::function<void()>& wrote)
{
    // An empty stop function counts as never stopping.
    const auto stopping = [&stop] { return stop && stop(); };
    // Each breath's own values first, in the order the rows would compute them: a breath takes the
    // breaths before it. The workers then only read them.
    for (TBreath* b : breaths) {
        if (stopping())
            return false;
        // Compute runs on this thread, in breath order, for every breath including the last,
        // because each breath's values depend on those before it.
        b->Compute();
    }
    // The pool gets every breath but the last, so its rows match the i + 1 < size loop below. At
    // return, its destructor stops and joins the workers, also on an early stop.
    ParameterRowWorkers pool(std::vector<TBreath*>(breaths.begin(), breaths.end() - 1), workers, reanalysis,
                             [this](IBreathReanalysis& own, TBreath& breath) {
                                 own.Processing().ReanalyseBreath(breath, false);
                                 return RowText(own.Processing(), own.CapnographyResults(), breath);
                             });
    // A failed write ends the loop with true. The failure then shows up in the close, which makes
    // the outcome WriteFailed.
    for (size_t i = 0; i + 1 < breaths.size() && !file.HasFailed(); ++i) {
        // stop is checked before waiting too, so a stop that comes while the rows are all ready
        // still ends the export at once.
        const std::optional<std::string> row = stopping() ? std::nullopt : pool.TakeRow(i, stop);
        if (!row)
            return false;
        file.Write(*row);
        wrote();
    }
    return true;
}

ParametersTextFile::Outcome ParametersTextFile::WriteParametersFile(const std::string& fileName,
                                                                    double pressureCountsPerUnit, int co2Unit,
                                                                    const Progress& progress,
                                                                    const std::function<bool()>& stop)
{
    // When the file cannot be created, nothing is written and progress is never reported.
    if (!CreateParametersFile(fileName))
        return Outcome::NotCreated;
    SetPressureScale(pressureCountsPerUnit);
    file.Write(HeaderText());
    file.Write(UnitLine(co2Unit));

    const bool anyMarked = study.AnyBreathMarked();
    // The last breath has no successor and is never written.
    std::vector<TBreath*> breaths;
    // Breaths come in study order. When none is marked, every breath that has a successor is
    // written.
    for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
        if (b->GetNext() && (b->IsMarked() || !anyMarked))
            breaths.push_back(b);
    const int64_t total = int64_t(breaths.size());
    int64_t rows = 0;
    bool stopped = false;
    const auto wrote = [&] {
        ++rows;
        // rows * 100 / total uses 64-bit integers. Example: 3 of 8 rows reports 37. With no
        // breaths, this is never called, so total is never a divisor while 0.
        if (progress)
            progress(static_cast<int>(rows * 100 / total));
    };

    // Workers are used only with a reanalysis factory, at least 2 workers and at least 2 rows,
    // which also keeps breaths.end() - 1 valid.
    if (reanalysis && workers > 1 && total > 1) {
        stopped = !WriteRowsOnWorkers(breaths, stop, wrote);
        // The last row is left to the program's analyses, which then hold its values, as after an
        // export that computes every row itself.
        breaths.erase(breaths.begin(), breaths.end() - 1);
    }
    for (TBreath* b : breaths) {
        if (file.HasFailed() || stopped)
            break;
        if (stop && stop()) {
            stopped = true;
            break;
        }
        // breaths holds only breaths that pass the marked test, so the marked test inside
        // WriteParametersRow never skips one here.
        WriteParametersRow(*b, anyMarked);
        wrote();
    }
    const bool closed = CloseParametersFile();
    if (progress)
        progress(100);
    // An export that was stopped gives WriteFailed even when the close succeeds, because the file
    // lacks rows.
    return closed && !stopped ? Outcome::Written : Outcome::WriteFailed;
}
