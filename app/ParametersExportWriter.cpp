/*
 * Adapts ParametersTextFile to the background export's Writer interface. When writing begins, it
 * reads the current pressure scale and CO2 unit through the two getters and passes them to the
 * file. It then turns the file's outcome into the export's outcome kind with its message text.
 */
#include "app/ParametersExportWriter.h"

#include <utility>

ParametersExportWriter::ParametersExportWriter(ParametersTextFile& file_, std::function<double()> pressureScale_,
                                               std::function<int()> co2Unit_)
    : file(file_), pressureScale(std::move(pressureScale_)), co2Unit(std::move(co2Unit_))
{
}

ParameterExport::WriteOutcome ParametersExportWriter::WriteParametersFile(const std::string& fileName,
                                                                          const ParameterExport::Progress& progress,
                                                                          const ParameterExport::Stop& stop)
{
    using Kind = ParameterExport::WriteOutcome::Kind;
    // The getters are called here, once per export, so a setting changed after this point does not
    // affect the file being written.
    switch (file.WriteParametersFile(fileName, pressureScale(), co2Unit(), progress, stop)) {
    case ParametersTextFile::Outcome::Written:
        break;
    case ParametersTextFile::Outcome::NotCreated:
        return {Kind::NotCreated, ParametersTextFile::kNotCreatedMessage};
    case ParametersTextFile::Outcome::WriteFailed:
        return {Kind::Failed, ParametersTextFile::kWriteFailedMessage};
    }
    // Only Written reaches this line, and it carries no message.
    return {Kind::Written, {}};
}

// The IsOpen test keeps a Close from being sent to a file that was never created or is already
// closed.
void ParametersExportWriter::CloseParametersFileIfOpen()
{
    if (file.IsOpen())
        file.CloseParametersFile();
}
