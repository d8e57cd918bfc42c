/*
 * Declares a parameter record whose id, names, description and unit pointer are fixed at
 * construction and read through getters; the class never deletes its unit, and ToString serialises
 * the record.
 */
#pragma once
#include <cstdint>
#include <string>

class Unit;

// A parameter that study events can carry a measured value of.
class MeasurementParameter
{
public:
    MeasurementParameter(int32_t id, std::string shortName, std::string longName, std::string description,
                         const Unit* unit);

    int32_t GetId() const { return id; }
    const std::string& GetShortName() const { return shortName; }
    const std::string& GetLongName() const { return longName; }
    const std::string& GetDescription() const { return description; }
    // May be null; ToString then writes unit id 0.
    const Unit* GetUnit() const { return unit; }
    const std::string& GetValueText() const { return valueText; }
    std::string ToString() const;

private:
    std::string shortName;
    std::string description;
    int32_t id;
    std::string longName;
    const Unit* unit;
    std::string valueText;
};
