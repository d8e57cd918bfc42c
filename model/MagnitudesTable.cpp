/*
 * A static front for the one process-wide ProcessWideTable<Magnitude>: every call goes to the same
 * instance, and Fill adds the built-in ids 100 and 1.
 */
#include "model/MagnitudesTable.h"

#include "model/Magnitude.h"
#include "model/ProcessWideTable.h"

namespace {

ProcessWideTable<Magnitude>& TheTable() { return ProcessWideTable<Magnitude>::Instance(); }

} // namespace

void MagnitudesTable::Fill()
{
    // Fill goes through Add, so calling it again keeps whatever entries these ids already have.
    Add(std::make_unique<Magnitude>(100, "dimentionless"));
    Add(std::make_unique<Magnitude>(1, "mass"));
}

const Magnitude* MagnitudesTable::Add(std::unique_ptr<Magnitude> magnitude) { return TheTable().Add(std::move(magnitude)); }

const Magnitude* MagnitudesTable::FindById(int32_t id) { return TheTable().FindById(id); }

const Magnitude* MagnitudesTable::FindByName(const std::string& name) { return TheTable().FindByName(name); }

std::size_t MagnitudesTable::Size() { return TheTable().Size(); }

std::string MagnitudesTable::ToString() { return TheTable().ToString(); }
