/*
 * Tests the catalogue that maps parameter ids to short names, unit texts, panel colours, menu
 * items and formatted values. WaveStudy pushes square-wave breaths into a StudyData sample by
 * sample, then builds linked TBreath objects at the recorded starts, so values come from real
 * signal buffers. kRows and kPlateauRows give the expected name, unit and getter per id, and each
 * value text must equal FormatValue of that getter or "-". Ids 117 to 122 read from the newest
 * breath with a plateau, and their unit gains that breath's start time when it is not the newest
 * one.
 */
#include "model/ParameterCatalogue.h"

#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "platform/FormatValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kG = 10; // flow counts per l/min
constexpr int kP = 10; // pressure counts per cmH2O

struct Phase
{
    int samples;
    int flow; // counts
    int paw;  // counts
};

// Square-wave breaths pushed into a study from a given first sample index; the study's breaths
// are created at each breath start the way the acquisition does it.
class WaveStudy
{
public:
    explicit WaveStudy(uint32_t firstIndex = 0)
    {
        study.SetFlowGain(kG);
        study.SetPressureGain(kP);
        // firstIndex - 1 is only formed when firstIndex is positive, so it cannot wrap to the
        // largest uint32_t.
        if (firstIndex > 0)
            study.ResetSignals(int32_t(firstIndex - 1));
        next = firstIndex;
    }

    // One breath: inspiration, an optional zero-flow pause, expiration.
    void Breath(int insp, int pause, int exp)
    {
        starts.push_back(next);
        Push({insp, 5 * kG, 20 * kP});
        // The zero-flow pause holds Paw at 15 cmH2O, the plateau value that the plateau ids read.
        Push({pause, 0, 15 * kP});
        Push({exp, -5 * kG, 5 * kP});
    }

    // Ends the signal and creates the breaths; the last one stays open.
    void Finish()
    {
        // One more start closes the last full breath; the breath made at it stays open, so Newest
        // returns the breath before it.
        starts.push_back(next);
        Push({4, 0, 5 * kP}); // a breath start is a readable sample
        for (uint32_t s : starts) {
            // Each breath is linked to the one before, which is ended at this start, so every
            // breath but the last has an end.
            TBreath* previous = study.GetLastBreath();
            auto* b = new TBreath(&study, s, 0, number++, nullptr, previous);
            if (previous)
                previous->SetEnd(s);
            study.AppendBreath(b);
        }
    }

    TBreath* Newest() { return ParameterCatalogue::NewestCompleteBreath(study); }

    StudyData study;

private:
    void Push(const Phase& p)
    {
        for (int i = 0; i < p.samples; ++i) {
            // Counts over kG give l/min, times 1000/60 give ml/s, and /256 gives ml per sample at
            // 256 samples a second, so 5 l/min adds about 0.33 ml per sample.
            volume += double(p.flow) / kG * 1000.0 / 60.0 / 256.0;
            // The running total stays fractional and only the pushed value is truncated, so small
            // per-sample steps are not lost.
            const int v = int(volume);
            // Paw, a constant 3 cmH2O and their difference are pushed. The last value, 3855, gives
            // the 38.55 EtCO2 checked below when the CO2 scale is 100.
            study.GetLiveSignals()->PushSamples(p.flow, v, v, p.paw, 3 * kP, p.paw - 3 * kP, 0, 0, 3855);
            ++next;
        }
    }

    uint32_t next = 0;
    double volume = 0;
    int number = 0;
    std::vector<uint32_t> starts;
};

using Getter = float (TBreath::*)() const;

struct Row
{
    int id;
    const char* shortName;
    const char* unit; // with CO2-unit setting 0
    Getter value;     // null: "-" as value text
    int decimals;
};

// Lists every known id from -4 to 116 except 11, whose I:E text is tested on its own; ids 111 and
// 112 have empty short names.
const Row kRows[] = {
    {-4, "F", "-", nullptr, 0},
    {-3, "P", "-", nullptr, 0},
    {-2, "V", "-", nullptr, 0},
    {-1, "Pes", "-", nullptr, 0},
    {0, "Sync", "-", nullptr, 0},
    {1, "CVer", "-", nullptr, 0},
    {2, "SW", "-", nullptr, 0},
    {3, "SN", "-", nullptr, 0},
    {4, "Cal", "-", nullptr, 0},
    {5, "RR", "bpm", &TBreath::GetRR, 1},
    {6, "RSBI", "bpm/l", &TBreath::GetRSBI, 1},
    {7, "Pplat", "cmH2O", &TBreath::GetPplat, 1},
    {8, "VT", "ml", &TBreath::GetVT, 0},
    {9, "Ti", "sec", &TBreath::GetTi, 2},
    {10, "Te", "sec", &TBreath::GetTe, 2},
    {12, "MV", "l", &TBreath::GetMV, 2},
    {13, "NIP", "cmH2O", &TBreath::GetNIP, 1},
    {14, "PEEP", "cmH2O", &TBreath::GetPEEP, 1},
    {15, "PEF", "l/min", &TBreath::GetPEF, 1},
    {16, "PIF", "l/min", &TBreath::GetPIF, 1},
    {17, "PIP", "cmH2O", &TBreath::GetPIP, 1},
    {18, "VTi", "ml", &TBreath::GetVTi, 0},
    {19, "VTe", "ml", &TBreath::GetVTe, 0},
    {20, "Ti/Tt", "-", &TBreath::GetTiTtot, 2},
    {21, "Cdyn", "ml/cmH2O", &TBreath::GetCdyn, 1},
    {22, "MAP", "cmH2O", &TBreath::GetMAP, 1},
    {23, "RAW", "cmH2O/l/min", &TBreath::GetRaw, 2},
    {24, "Cstat", "ml/cmH2O", &TBreath::GetCstat, 1},
    {25, "PEP", "cmH2O", &TBreath::GetPEP, 1},
    {26, "STATUS", "-", nullptr, 0},
    {27, "PIMAX", "cmH2O", &TBreath::GetPImax, 1},
    {28, "PEMAX", "cmH2O", &TBreath::GetPEmax, 1},
    {29, "P01", "cmH2O", &TBreath::GetP01, 1},
    {30, "SpO2", "%", &TBreath::GetSpO2, 0},
    {31, "HR", "-", nullptr, 0},
    {100, "PLei", "cmH2O", &TBreath::GetPLei, 1},
    {101, "PLee", "cmH2O", &TBreath::GetPLee, 1},
    {102, "PeSw", "cmH2O", &TBreath::GetPesSwing, 1},
    {103, "PEEPi", "cmH2O", &TBreath::GetPEEPiDyn, 1},
    {104, "PTP_PEEPi", "-", nullptr, 0},
    {105, "PTP_NONPEEPi", "-", nullptr, 0},
    {106, "PTP_RES", "-", nullptr, 0},
    {107, "CDYNCW", "-", nullptr, 0},
    {108, "CDYNLUNG", "-", &TBreath::GetCL, 1},
    {109, "EtCO2", "mmHg", &TBreath::GetEtCO2, 2},
    {110, "VCO2", "-", nullptr, 0},
    {111, "", "mmHg/ml", nullptr, 0},
    {112, "", "-", nullptr, 0},
    {113, "R2", "-", nullptr, 0},
    {114, "DrivingPaw", "cmH2O", &TBreath::GetDrivingPaw, 1},
    {115, "VT/Kg", "ml/kg", &TBreath::GetVTkg, 2},
    {116, "DrivingPL", "cmH2O", &TBreath::GetDrivingPL, 1},
};

// Ids whose value comes from the latest breath with a plateau.
const Row kPlateauRows[] = {
    {117, "Pplat", "cmH2O", &TBreath::GetPplat, 1},
    {118, "DrivingPaw", "cmH2O", &TBreath::GetDrivingPaw, 1},
    {119, "DrivingPL", "cmH2O", &TBreath::GetDrivingPL, 1},
    {120, "Cstat", "ml/cmH2O", &TBreath::GetCstat, 1},
    {121, "PLei", "cmH2O", &TBreath::GetPLei, 1},
    {122, "RAW", "cmH2O/l/m", &TBreath::GetRaw, 1},
};

TEST(ParameterCatalogue, NamesUnitsAndValueTextsOfEveryId)
{
    // The scale is set only while the breaths are built and cleared afterwards, yet 38.55 is still
    // expected, so EtCO2 does not depend on the scale at read time. Clearing it also keeps this
    // static from reaching other tests.
    TBreath::SetCO2Scale(100.0); // EtCO2 38.55
    WaveStudy w;
    // The body weight gives VT/Kg, id 115, a value.
    w.study.SetBodyWeight(70.0f);
    for (int i = 0; i < 3; ++i)
        w.Breath(300, 80, 600);
    w.Finish();
    TBreath::SetCO2Scale(0.0);
    TBreath* b = w.Newest();
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(std::isnan(b->GetPplat())); // the fixture's breaths have a plateau
    // It is set directly, then shown with 0 decimals as "97".
    b->SetSpO2(97.4f);

    for (const Row& r : kRows) {
        SCOPED_TRACE(r.id);
        EXPECT_TRUE(ParameterCatalogue::IsKnownId(r.id));
        EXPECT_EQ(ParameterCatalogue::ParameterShortName(r.id), r.shortName);
        EXPECT_EQ(ParameterCatalogue::ParameterUnitText(r.id, 0), r.unit);
        // For ids outside 117 to 122, passing the study does not change the unit text.
        EXPECT_EQ(ParameterCatalogue::ParameterUnitText(r.id, 0, w.study), r.unit);
        const std::string expected = r.value ? FormatValue((b->*r.value)(), r.decimals) : "-";
        EXPECT_EQ(ParameterCatalogue::ParameterText(*b, r.id), expected);
        EXPECT_EQ(ParameterCatalogue::ParameterValueText(w.study, r.id), expected);
    }
    // The newest breath has its own plateau: its own values, no time in the units.
    for (const Row& r : kPlateauRows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(ParameterCatalogue::ParameterShortName(r.id), r.shortName);
        EXPECT_EQ(ParameterCatalogue::ParameterUnitText(r.id, 0, w.study), r.unit);
        EXPECT_EQ(ParameterCatalogue::ParameterText(*b, r.id), FormatValue((b->*r.value)(), r.decimals));
    }
    EXPECT_EQ(ParameterCatalogue::ParameterText(*b, 30), "97");
    // 380 samples at 256 a second is 1.484 s, shown with two decimals.
    EXPECT_EQ(ParameterCatalogue::ParameterText(*b, 9), "1.48"); // 380 samples, pause included
    EXPECT_EQ(ParameterCatalogue::ParameterText(*b, 27), "-");   // never computed
    EXPECT_EQ(ParameterCatalogue::ParameterText(*b, 109), "38.55");
}

TEST(ParameterCatalogue, UnknownIdsReadDash)
{
    WaveStudy w;
    w.Breath(300, 0, 600);
    w.Finish();
    // -5 is below the lowest id, 32, 40 and 99 fall in the gap between 31 and 100, and 123 is past
    // the last plateau id.
    for (int id : {-5, 32, 40, 99, 123, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(ParameterCatalogue::IsKnownId(id));
        EXPECT_EQ(ParameterCatalogue::ParameterShortName(id), "-");
        EXPECT_EQ(ParameterCatalogue::ParameterUnitText(id, 0), "-");
        EXPECT_EQ(ParameterCatalogue::ParameterText(*w.Newest(), id), "-");
        EXPECT_EQ(ParameterCatalogue::ParameterValueText(w.study, id), "-");
    }
}

TEST(ParameterCatalogue, InspiratoryToExpiratoryRatio)
{
    struct Case
    {
        int insp, exp;
        const char* text;
    };
    // Ti 1.5 s and Te 3.0 s, then the other way round.
    for (const Case& c : {Case{384, 768, "1:2.0"}, Case{768, 384, "2.0:1"}}) {
        WaveStudy w;
        w.Breath(c.insp, 0, c.exp);
        w.Finish();
        // Id 11 writes the shorter time as 1 and the longer as its ratio to it, with one decimal:
        // 768 / 384 = 2.0.
        EXPECT_EQ(ParameterCatalogue::ParameterText(*w.Newest(), 11), c.text);
    }
}

TEST(ParameterCatalogue, IeIsDashWhenATimeIsNotComputed)
{
    StudyData study;
    // A breath with no signal samples and no end has no times, so both I:E and RR read "-".
    TBreath open(&study, 10, 0, 0, nullptr, nullptr); // nothing computed
    EXPECT_EQ(ParameterCatalogue::ParameterText(open, 11), "-");
    EXPECT_EQ(ParameterCatalogue::ParameterText(open, 5), "-");
}

TEST(ParameterCatalogue, Co2UnitsFollowTheSetting)
{
    struct Case
    {
        int setting;
        const char* unit;
        const char* perMl;
    };
    for (const Case& c : {Case{0, "mmHg", "mmHg/ml"}, Case{1, "kPa", "kPa/ml"}, Case{2, "%", "%/ml"},
                          Case{3, "-", "-"}, Case{-1, "-", "-"}}) {
        // Settings 0, 1 and 2 pick mmHg, kPa and %, while 3 and -1 read "-"; id 111 adds "/ml" to
        // the same unit.
        EXPECT_EQ(ParameterCatalogue::ParameterUnitText(109, c.setting), c.unit);
        EXPECT_EQ(ParameterCatalogue::ParameterUnitText(111, c.setting), c.perMl);
    }
}

TEST(ParameterCatalogue, PlateauValuesOfAnEarlierBreathCarryItsTime)
{
    WaveStudy w(1000000);
    w.Breath(300, 80, 600); // with a plateau, starts at sample 1,000,000
    w.Breath(300, 0, 600);
    w.Breath(300, 0, 600);
    w.Finish();
    TBreath* plateau = w.study.GetFirstBreath();
    ASSERT_EQ(plateau->GetStart(), 1000000u);
    TBreath* b = w.Newest();
    // The newest breath has no pause and so no plateau of its own; its plateau source is the first
    // breath.
    ASSERT_TRUE(std::isnan(b->GetPplat()));
    ASSERT_EQ(b->LastWithPlateau(), plateau);

    // 1,000,000 samples over 15360 per minute is 65 minutes with 1,600 samples left, and 1,600 /
    // 256 is 6.25, truncated to 06 seconds.
    EXPECT_EQ(ParameterCatalogue::ParameterUnitText(117, 0, w.study), "cmH2O 65:06");
    EXPECT_EQ(ParameterCatalogue::ParameterUnitText(120, 0, w.study), "ml/cmH2O 65:06");
    EXPECT_EQ(ParameterCatalogue::ParameterUnitText(122, 0, w.study), "cmH2O/l/m 65:06");
    EXPECT_EQ(ParameterCatalogue::ParameterUnitText(117, 0), "cmH2O");
    for (const Row& r : kPlateauRows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(ParameterCatalogue::ParameterText(*b, r.id), FormatValue((plateau->*r.value)(), r.decimals));
    }
    EXPECT_EQ(ParameterCatalogue::ParameterText(*b, 117), "15.0"); // Paw in the pause
    // Id 7 never falls back to an earlier breath, unlike 117.
    EXPECT_EQ(ParameterCatalogue::ParameterText(*b, 7), "-"); // its own Pplat
}

TEST(ParameterCatalogue, PlateauValuesWithoutAPlateauAreDash)
{
    WaveStudy w;
    w.Breath(300, 0, 600);
    w.Breath(300, 0, 600);
    w.Finish();
    for (const Row& r : kPlateauRows) {
        EXPECT_EQ(ParameterCatalogue::ParameterText(*w.Newest(), r.id), "-");
        EXPECT_EQ(ParameterCatalogue::ParameterUnitText(r.id, 0, w.study), r.unit);
    }
}

TEST(ParameterCatalogue, ValueTextIsEmptyBeforeTheFirstBreathIsComplete)
{
    WaveStudy w;
    // With no breath at all the text is empty, not the "-" used for ids without a value.
    EXPECT_EQ(ParameterCatalogue::ParameterValueText(w.study, 5), "");
    w.Finish(); // one open breath
    EXPECT_EQ(ParameterCatalogue::ParameterValueText(w.study, 5), "");
    EXPECT_EQ(ParameterCatalogue::ParameterUnitText(117, 0, w.study), "cmH2O");
}

} // namespace

namespace {

// Every id of each colour group, and ids outside them (7 is shown although no menu offers it).
TEST(ParameterCatalogue, PanelColoursByGroup)
{
    struct Group
    {
        uint32_t colour;
        std::vector<int> ids;
    };
    // Ids outside the coloured groups, unknown 123 among them, read 0xFFFFFF. Ids 7, 23 and 24
    // share groups with the plateau ids 117, 122 and 120 that the menu offers in their place.
    const Group groups[] = {
        {0x00FF00, {6, 8, 12, 18, 19, 115}},
        {0xFF00FF, {7, 13, 14, 17, 22, 25, 114, 117, 118}},
        {0xFFFF00, {15, 16}},
        {0x808080, {21, 23, 24, 120, 122}},
        {0x90EE90, {27, 28, 29}},
        {0x00FFFF, {30, 31}},
        {0x80FFFF, {100, 101, 116, 119, 121}},
        {0x808000, {102, 103}},
        {0x0000FF, {109}},
        {0xFFFFFF, {-4, 0, 5, 9, 10, 11, 20, 26, 104, 108, 110, 123}},
    };
    for (const Group& g : groups)
        for (int id : g.ids)
            EXPECT_EQ(ParameterCatalogue::ParameterColor(id), g.colour) << id;
}

// The panels' menus offer these, in this order.
TEST(ParameterCatalogue, PanelMenuItemsInMenuOrder)
{
    // Some captions differ from the short names, such as Ti/Ttot and SP02, and plateau values are
    // offered by ids 117 to 122 instead of their per-breath ids.
    const std::vector<std::pair<std::string, int>> expected = {
        {"RR", 5},        {"RSBI", 6},        {"Pplat", 117},    {"VT", 8},       {"Ti", 9},
        {"Te", 10},       {"I:E", 11},        {"MV", 12},        {"NIP", 13},     {"PEEP", 14},
        {"PEF", 15},      {"PIF", 16},        {"PIP", 17},       {"VTi", 18},     {"VTe", 19},
        {"Ti/Ttot", 20},  {"Cdyn", 21},       {"MAP", 22},       {"RAW", 122},    {"Cstat", 120},
        {"PEP", 25},      {"PIMAX", 27},      {"PEMAX", 28},     {"P01", 29},     {"SP02", 30},
        {"PES swing", 102}, {"AutoPEEP", 103}, {"EtCO2", 109},   {"PLee", 101},   {"Driving Paw", 118},
        {"VT/Kg", 115},   {"DrivingPL", 119}, {"PLei", 121}};
    std::vector<std::pair<std::string, int>> items;
    for (const ParameterCatalogue::MenuItem& item : ParameterCatalogue::PanelMenuItems()) {
        items.emplace_back(item.caption, item.id);
        EXPECT_TRUE(ParameterCatalogue::IsKnownId(item.id)) << item.caption;
    }
    // The whole list is compared, so order, count and captions all matter.
    EXPECT_EQ(items, expected);
}

// A plateau-referred value's breath time: whole minutes (not reduced modulo 60) and seconds.
TEST(ParameterCatalogue, StartTimeSuffix)
{
    EXPECT_EQ(ParameterCatalogue::StartTimeSuffix(0), " 00:00");
    // One minute, five seconds and 255 samples more: the partial second is truncated, giving
    // 01:05.
    EXPECT_EQ(ParameterCatalogue::StartTimeSuffix(15360 + 5 * 256 + 255), " 01:05");
    EXPECT_EQ(ParameterCatalogue::StartTimeSuffix(75u * 15360 + 59 * 256), " 75:59");
}

} // namespace
