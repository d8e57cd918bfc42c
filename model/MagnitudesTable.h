#pragma once
#include <cstdint>
#include <memory>
#include <string>

class Magnitude;

// The process-wide magnitudes (see ProcessWideTable).
class MagnitudesTable
{
public:
    MagnitudesTable() = delete;

    static void Fill();
    // Takes the object; when its id is already present the table keeps the entry it has.
    // Returns the table's entry for the id.
    static const Magnitude* Add(std::unique_ptr<Magnitude> magnitude);
    static const Magnitude* FindById(int32_t id);
    static const Magnitude* FindByName(const std::string& name);
    static std::size_t Size();
    static std::string ToString();
};
