/*
 * Implements a measurement event: a position, a float value and a parameter pointer that may be
 * null, formatted as one line of text for the study file.
 */
#include "model/StudyEventMeasurement.h"

#include "model/MeasurementParameter.h"
#include "model/Unit.h"

#include <locale>
#include <sstream>

StudyEventMeasurement::StudyEventMeasurement(int32_t position_, const MeasurementParameter* parameter_,
                                             float value_)
    : position(position_), value(value_), parameter(parameter_)
{
}

int32_t StudyEventMeasurement::GetPosition() const { return position; }

std::string StudyEventMeasurement::ToText() const
{
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal separator whatever the user's locale, so the
    // value prints as 72.25 and never as 72,25.
    out.imbue(std::locale::classic());
    if (parameter)
        out << parameter->GetShortName();
    // The default precision prints six significant digits. Without a parameter the text has an
    // empty name and unit, for example ": 72.25()".
    out << ": " << value << '(';
    if (parameter && parameter->GetUnit())
        out << parameter->GetUnit()->SymbolText();
    out << ')';
    return out.str();
}

int32_t StudyEventMeasurement::GetParameterId() const { return parameter ? parameter->GetId() : 0; }
