/*
 * Owns the study's two parameters (ids 100 and 1, kept in that order). They are built after
 * UnitsTable::Fill so that their unit lookups run on a filled table. FindById searches them
 * linearly, and ToString joins magnitudes, units and the parameter records.
 */
#include "model/MeasurementParametersTable.h"

#include "model/MagnitudesTable.h"
#include "model/MeasurementParameter.h"
#include "model/UnitsTable.h"

MeasurementParametersTable::MeasurementParametersTable()
{
    UnitsTable::Fill();
    parameters.push_back(std::make_unique<MeasurementParameter>(100, "CB", "Calibration value", "",
                                                                UnitsTable::FindByName("unitless")));
    parameters.push_back(std::make_unique<MeasurementParameter>(1, "IBW", "Ideal Body Weight", "",
                                                                UnitsTable::FindByName("kilogram")));
}

// Defined here, where MeasurementParameter is a complete type, as the unique_ptr deleter needs.
MeasurementParametersTable::~MeasurementParametersTable() = default;

const MeasurementParameter* MeasurementParametersTable::FindById(int32_t id) const
{
    for (const auto& p : parameters)
        if (p->GetId() == id)
            return p.get();
    // An id not in the table gives null.
    return nullptr;
}

std::string MeasurementParametersTable::ToString() const
{
    std::string text = MagnitudesTable::ToString() + "|" + UnitsTable::ToString() + "|";
    for (const auto& p : parameters)
        text += p->ToString();
    return text;
}
