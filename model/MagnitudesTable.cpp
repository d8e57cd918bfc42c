#include "model/MagnitudesTable.h"

#include "model/Magnitude.h"

#include <mutex>
#include <vector>

namespace {

struct Table
{
    std::mutex lock;
    std::vector<std::unique_ptr<Magnitude>> entries;
};

Table& TheTable()
{
    static Table table;
    return table;
}

const Magnitude* FindByIdLocked(const Table& t, int32_t id)
{
    for (const auto& m : t.entries)
        if (m->GetId() == id)
            return m.get();
    return nullptr;
}

} // namespace

void MagnitudesTable::Fill()
{
    Add(std::make_unique<Magnitude>(100, "dimentionless"));
    Add(std::make_unique<Magnitude>(1, "mass"));
}

const Magnitude* MagnitudesTable::Add(std::unique_ptr<Magnitude> magnitude)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    if (const Magnitude* existing = FindByIdLocked(t, magnitude->GetId()))
        return existing;
    t.entries.push_back(std::move(magnitude));
    return t.entries.back().get();
}

const Magnitude* MagnitudesTable::FindById(int32_t id)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return FindByIdLocked(t, id);
}

const Magnitude* MagnitudesTable::FindByName(const std::string& name)
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    for (const auto& m : t.entries)
        if (m->GetName() == name)
            return m.get();
    return nullptr;
}

std::size_t MagnitudesTable::Size()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.entries.size();
}

std::string MagnitudesTable::ToString()
{
    Table& t = TheTable();
    std::lock_guard<std::mutex> guard(t.lock);
    std::string text;
    for (const auto& m : t.entries)
        text += m->ToString();
    return text;
}
