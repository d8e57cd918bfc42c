/*
 * Tests the measurement tables: the serialised text of magnitudes, units and parameters, and
 * lookups by id and by name. It also checks that the magnitude and unit tables are static
 * registries that do not grow when more parameter tables are built or when an existing id is
 * added.
 */
#include "model/Magnitude.h"
#include "model/MagnitudesTable.h"
#include "model/MeasurementParameter.h"
#include "model/MeasurementParametersTable.h"
#include "model/Unit.h"
#include "model/UnitsTable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(MeasurementModel, SerialisedText)
{
    MeasurementParametersTable table;
    // The text has three sections; each entry ends with ';' and each of the first two sections
    // ends with '|'.
    EXPECT_EQ(table.ToString(), "100:dimentionless;1:mass;|100:unitless: :0:100;1:kilogram:kg:1.12346:1;|"
                                "100:CB:Calibration value::100;1:IBW:Ideal Body Weight::1;");
}

TEST(MeasurementModel, SecondTableAddsNoMagnitudeOrUnit)
{
    MeasurementParametersTable first;
    MeasurementParametersTable second;
    EXPECT_EQ(MagnitudesTable::Size(), 2u);
    EXPECT_EQ(UnitsTable::Size(), 2u);
    const std::string text = first.ToString();
    EXPECT_EQ(second.ToString(), text);
    EXPECT_EQ(std::count(text.begin(), text.end(), '|'), 2);
    EXPECT_EQ(text.back(), ';');
}

TEST(MeasurementModel, Lookups)
{
    MeasurementParametersTable table;
    ASSERT_NE(table.FindById(1), nullptr);
    EXPECT_EQ(table.FindById(1)->GetShortName(), "IBW");
    EXPECT_EQ(table.FindById(1)->GetUnit()->SymbolText(), "kg");
    EXPECT_EQ(table.FindById(100)->GetShortName(), "CB");
    EXPECT_EQ(table.FindById(2), nullptr);
    // FindByName matches the unit name, not its symbol.
    EXPECT_EQ(UnitsTable::FindByName("kg"), nullptr);
    ASSERT_NE(UnitsTable::FindByName("kilogram"), nullptr);
    EXPECT_EQ(UnitsTable::FindByName("kilogram")->GetId(), 1);
    EXPECT_EQ(MagnitudesTable::FindById(100)->GetName(), "dimentionless");
}

TEST(MeasurementModel, AddingAnExistingIdKeepsTheFirstEntry)
{
    UnitsTable::Fill();
    const Unit* kept = UnitsTable::FindById(1);
    // Add hands back the entry already held for id 1 and drops the new one, so its name is never
    // found.
    EXPECT_EQ(UnitsTable::Add(std::make_unique<Unit>(1, "x", "other", 2.0f, nullptr)), kept);
    EXPECT_EQ(UnitsTable::Size(), 2u);
    EXPECT_EQ(UnitsTable::FindByName("other"), nullptr);
}

} // namespace
