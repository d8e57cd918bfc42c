/*
 * Stores a parameter's fields and writes them as one record of ':'-separated fields that ends in
 * ';'.
 */
#include "model/MeasurementParameter.h"

#include "model/Unit.h"

#include <locale>
#include <sstream>
#include <utility>

MeasurementParameter::MeasurementParameter(int32_t id_, std::string shortName_, std::string longName_,
                                           std::string description_, const Unit* unit_)
    : shortName(std::move(shortName_)), description(std::move(description_)), id(id_),
      longName(std::move(longName_)), unit(unit_)
{
}

std::string MeasurementParameter::ToString() const
{
    std::ostringstream out;
    // The classic locale keeps the id free of digit grouping, whatever the global locale is.
    out.imbue(std::locale::classic());
    // A null unit writes 0. For example, id 1, names IBW and Ideal Body Weight, an empty
    // description and unit id 3 give "1:IBW:Ideal Body Weight::3;".
    out << id << ':' << shortName << ':' << longName << ':' << description << ':' << (unit ? unit->GetId() : 0)
        << ';';
    return out.str();
}
