#pragma once
#include <cstdint>
#include <string>

class Magnitude;

// A unit of a magnitude. The factor is stored and serialised; nothing converts with it.
class Unit
{
public:
    Unit(int32_t id, std::string symbol, std::string name, float factor, const Magnitude* magnitude);

    int32_t GetId() const { return id; }
    const std::string& GetName() const { return name; }
    float GetFactor() const { return factor; }
    const Magnitude* GetMagnitude() const { return magnitude; }
    const std::string& SymbolText() const { return symbol; }
    std::string ToString() const;

private:
    std::string symbol;
    float factor;
    int32_t id;
    std::string name;
    const Magnitude* magnitude;
};
