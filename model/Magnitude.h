#pragma once
#include <cstdint>
#include <string>

// A physical quantity ("mass") that units measure.
class Magnitude
{
public:
    Magnitude(int32_t id, std::string name);

    int32_t GetId() const { return id; }
    const std::string& GetName() const { return name; }
    std::string ToString() const;

private:
    int32_t id;
    std::string name;
};
