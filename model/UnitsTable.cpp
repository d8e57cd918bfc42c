#include "model/UnitsTable.h"

#include "model/MagnitudesTable.h"
#include "model/Unit.h"

#include <mutex>
#include <vector>

namespace {

struct Table
{
    std::mutex lock;
    std::vector<std::unique_ptr<Unit>> entries;
};

Table& TheTable()
{
    static Table table;
    return table;
}

const Unit* FindByIdLocked(const Table& t, int32_t id)
{
    for (const auto& m : t.entries)
        if (m->GetId() == id)
            return m.get();
    return nullptr;
}

} // namespace

void UnitsTable::Fill()
{
    MagnitudesTable::Fill();
    Add(std::make_unique<Unit>(100, " ", "unitless", 0.0f, MagnitudesTable::FindByName("dimentionless")));
    Add(std::make_unique<Unit>(1, "kg", "kilogram", 1.1234568f, MagnitudesTable::FindByName("mass")));
}

const Unit* UnitsTable::Add(std::unique_ptr<Unit> unit)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    if (const Unit* existing = FindByIdLocked(t, unit->GetId()))
        return existing;
    t.entries.push_back(std::move(unit));
    return t.entries.back().get();
}

const Unit* UnitsTable::FindById(int32_t id)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return FindByIdLocked(t, id);
}

const Unit* UnitsTable::FindByName(const std::string& name)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const auto& m : t.entries)
        if (m->GetName() == name)
            return m.get();
    return nullptr;
}

std::size_t UnitsTable::Size()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries.size();
}

std::string UnitsTable::ToString()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::string text;
    for (const auto& m : t.entries)
        text += m->ToString();
    return text;
}
