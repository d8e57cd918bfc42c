/*
 * Builds units and writes each one as a single text record.
 */
#include "model/Unit.h"

#include "model/Magnitude.h"

#include <locale>
#include <sstream>
#include <utility>

Unit::Unit(int32_t id_, std::string symbol_, std::string name_, float factor_, const Magnitude* magnitude_)
    : symbol(std::move(symbol_)), factor(factor_), id(id_), name(std::move(name_)), magnitude(magnitude_)
{
}

std::string Unit::ToString() const
{
    std::ostringstream out;
    // The classic locale keeps the factor's decimal point independent of the user's locale.
    out.imbue(std::locale::classic());
    // A unit without a magnitude writes 0 as its magnitude id.
    out << id << ':' << name << ':' << symbol << ':' << factor << ':' << (magnitude ? magnitude->GetId() : 0)
        << ';';
    return out.str();
}
