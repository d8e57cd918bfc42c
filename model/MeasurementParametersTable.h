#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MeasurementParameter;

// The parameters one study can record, in a fixed order. Building the first table fills the
// process-wide magnitudes and units.
class MeasurementParametersTable
{
public:
    MeasurementParametersTable();
    ~MeasurementParametersTable();
    MeasurementParametersTable(const MeasurementParametersTable&) = delete;
    MeasurementParametersTable& operator=(const MeasurementParametersTable&) = delete;

    const MeasurementParameter* FindById(int32_t id) const;
    std::size_t Size() const { return parameters.size(); }
    // Magnitudes, "|", units, "|", parameters: stored with every study so a reader knows what
    // the measurement records refer to.
    std::string ToString() const;

private:
    std::vector<std::unique_ptr<MeasurementParameter>> parameters;
};
