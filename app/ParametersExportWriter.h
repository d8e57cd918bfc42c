#pragma once
#include <functional>

#include "app/ParametersTextFile.h"
#include "review/ParameterExport.h"

// The parameters text file as the writer of the background export, with the texts of its outcomes.
class ParametersExportWriter : public ParameterExport::Writer
{
public:
    // Both getters are asked on the export thread when the writing begins: the pressure scale in
    // counts per cmH2O, the CO2-unit setting (0 mmHg, 1 kPa, 2 %).
    ParametersExportWriter(ParametersTextFile& file, std::function<double()> pressureScale,
                           std::function<int()> co2Unit);

    ParameterExport::WriteOutcome WriteParametersFile(const std::string& fileName,
                                                      const ParameterExport::Progress& progress,
                                                      const ParameterExport::Stop& stop) override;
    void CloseParametersFileIfOpen() override;

private:
    ParametersTextFile& file;
    std::function<double()> pressureScale;
    std::function<int()> co2Unit;
};
