/*
 * Static front for the process-wide table of Unit objects: each call forwards to the one shared
 * ProcessWideTable<Unit> instance, so every caller sees the same entries.
 */
#include "model/UnitsTable.h"

#include "model/MagnitudesTable.h"
#include "model/ProcessWideTable.h"
#include "model/Unit.h"

namespace {

// Every call returns the same instance, so the wrappers below keep no state of their own.
ProcessWideTable<Unit>& TheTable() { return ProcessWideTable<Unit>::Instance(); }

} // namespace

void UnitsTable::Fill()
{
    // Filled first because each unit added below looks up its magnitude by name in that table.
    MagnitudesTable::Fill();
    Add(std::make_unique<Unit>(100, " ", "unitless", 0.0f, MagnitudesTable::FindByName("dimentionless")));
    Add(std::make_unique<Unit>(1, "kg", "kilogram", 1.1234568f, MagnitudesTable::FindByName("mass")));
}

const Unit* UnitsTable::Add(std::unique_ptr<Unit> unit) { return TheTable().Add(std::move(unit)); }

const Unit* UnitsTable::FindById(int32_t id) { return TheTable().FindById(id); }

const Unit* UnitsTable::FindByName(const std::string& name) { return TheTable().FindByName(name); }

std::size_t UnitsTable::Size() { return TheTable().Size(); }

std::string UnitsTable::ToString() { return TheTable().ToString(); }
