#pragma once
#include "app/TextFileWriter.h"
#include "model/AnalysisInterfaces.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ProcessData;
class StudyData;
class TBreath;

// The tab-separated export of a loaded study's breaths: a four-line header, a column line, a unit
// line and one row of 80 fields per breath (time, mechanics, pressure-time products, work of
// breathing, stress index, volumetric capnography, SpO2, comment, ideal body weight).
// Windows-1252, CR LF, a TAB after every field of the column, unit and data lines; numbers in the
// regional decimal separator, "-" for a value that was not computed.
//
// Writing a row recomputes the breath's analysis first, so after an export ProcessData and the
// analyses hold the values of the last breath written.
class ParametersTextFile
{
public:
    static constexpr const char* kNotCreatedMessage = "File name already in use: the parameters file will not be saved";
    // Follows "The parameters could not be exported: ".
    static constexpr const char* kWriteFailedMessage = "the file could not be written completely.";
    static constexpr int kFieldCount = 80;

    // The volumetric-capnography results a row reads besides those ProcessData forwards.
    using Capnography = ICapnographyResults;

    using Outcome = TextFileWriter::Outcome;

    // Per cent of the rows written, 0..100.
    using Progress = std::function<void(int percent)>;

    // One export worker's analyses, set like processData's; called on that worker's thread.
    using Reanalysis = std::function<std::unique_ptr<IBreathReanalysis>()>;

    // capnography may be null: its columns then read "-".
    ParametersTextFile(StudyData& study, ProcessData& processData, const Capnography* capnography);

    // Recomputes the breaths of an export on worker threads, each with analyses of its own; the
    // rows come out as the export thread alone would write them. Fewer than 2 workers: the export
    // thread recomputes every breath itself (also without reanalysis).
    void SetWorkers(Reanalysis reanalysis, int workers);
    ParametersTextFile(const ParametersTextFile&) = delete;
    ParametersTextFile& operator=(const ParametersTextFile&) = delete;

    // The whole export: create, header, one row for every breath that has a successor and is marked
    // (every such breath when none is marked), close. Progress is told after every row and, with
    // 100, after the close. Stops at the first failed write, and before a row when stop says so
    // (the file then lacks rows: WriteFailed).
    Outcome WriteParametersFile(const std::string& fileName, double pressureScale, int co2Unit,
                                const Progress& progress = {}, const std::function<bool()>& stop = {});

    // Creates the file, replacing one of that name, and holds it locked; false when it cannot be
    // created, is held by another writer or is a pipe.
    bool CreateParametersFile(const std::string& fileName);
    // Recomputes the breath and writes its row, unless the breath is unmarked while some breath is
    // marked. False, without recomputing, when no file is open or a write has failed.
    bool WriteParametersRow(TBreath& breath, bool anyBreathMarked);
    // True when the file was created and every write and the close succeeded.
    bool CloseParametersFile();
    bool IsOpen() const { return file.IsOpen(); }

    // Pressure scale (counts per cmH2O) for the Pes swing and PEEPi,dyn columns.
    void SetPressureScale(double countsPerCmH2O) { pressureScale = countsPerCmH2O; }

    // Lines 1 to 5: the four header lines and the column line.
    static std::string HeaderText();
    // co2Unit: the CO2-unit setting, 0 mmHg, 1 kPa, 2 %.
    static std::string UnitLine(int co2Unit);

private:
    // Every row of breaths but the last, recomputed on the workers; false when stop said so.
    bool WriteRowsOnWorkers(const std::vector<TBreath*>& breaths, const std::function<bool()>& stop,
                            const std::function<void()>& wrote);
    // The row of a breath from the analysis state as it stands.
    std::string RowText(ProcessData& analysed, const Capnography* results, TBreath& breath) const;

    StudyData& study;
    ProcessData& processData;
    const Capnography* const capnography;
    TextFileWriter file;
    double pressureScale = 0.0;
    Reanalysis reanalysis;
    int workers = 1;
};
