#pragma once
#include <cstdint>
#include <memory>
#include <string>

class Unit;

// The process-wide units (see ProcessWideTable).
class UnitsTable
{
public:
    UnitsTable() = delete;

    static void Fill();
    // Takes the object; when its id is already present the table keeps the entry it has.
    // Returns the table's entry for the id.
    static const Unit* Add(std::unique_ptr<Unit> unit);
    static const Unit* FindById(int32_t id);
    // By the unit's name ("kilogram"), not its symbol.
    static const Unit* FindByName(const std::string& name);
    static std::size_t Size();
    static std::string ToString();
};
