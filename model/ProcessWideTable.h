#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A process-wide list of entries that have an id and a name: filled once, never shrunk, freed at
// exit. Entries keep their addresses, so the pointers handed out stay valid for the program's life.
template <typename Entry>
class ProcessWideTable
{
public:
    static ProcessWideTable& Instance()
    {
        static ProcessWideTable table;
        return table;
    }

    // When the id is already present the table keeps the entry it has. Returns the table's entry.
    const Entry* Add(std::unique_ptr<Entry> entry)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const Entry* existing = FindByIdLocked(entry->GetId()))
            return existing;
        entries.push_back(std::move(entry));
        return entries.back().get();
    }

    const Entry* FindById(int32_t id) const
    {
        std::lock_guard<std::mutex> guard(lock);
        return FindByIdLocked(id);
    }

    const Entry* FindByName(const std::string& name) const
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& e : entries)
            if (e->GetName() == name)
                return e.get();
        return nullptr;
    }

    std::size_t Size() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return entries.size();
    }

    // The entries' texts in table order.
    std::string ToString() const
    {
        std::lock_guard<std::mutex> guard(lock);
        std::string text;
        for (const auto& e : entries)
            text += e->ToString();
        return text;
    }

private:
    ProcessWideTable() = default;

    const Entry* FindByIdLocked(int32_t id) const
    {
        for (const auto& e : entries)
            if (e->GetId() == id)
                return e.get();
        return nullptr;
    }

    mutable std::mutex lock;
    std::vector<std::unique_ptr<Entry>> entries;
};
