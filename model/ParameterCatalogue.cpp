/*
 * Keeps one table of every parameter id with its short name, unit, the TBreath getter its value
 * comes from and its decimals, and answers each lookup by a linear search of it. Unit texts come
 * from the table, except for CO2 entries, whose unit follows the CO2-unit setting. Ids 117..122
 * take their value from the newest breath with a plateau and can name that breath's start time.
 * Value texts format the getter's result with FormatValue. A study's value is taken from the
 * breath before its still-open last one.
 */
#include "model/ParameterCatalogue.h"

#include "model/StudyData.h"
#include "model/TBreath.h"
#include "platform/FormatValue.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

// Chooses the unit text: Plain and PlainWithTime use Entry::unit, Co2 uses the CO2-unit setting,
// and Co2PerMl appends "/ml" to that setting's text.
enum class UnitKind { Plain, Co2, Co2PerMl, PlainWithTime };

struct Entry
{
    int id;
    const char* shortName;
    const char* unit;
    float (TBreath::*value)() const; // null: no value of a breath
    int decimals;
    // Defaults to Plain, so most table rows leave it out.
    UnitKind unitKind = UnitKind::Plain;
};

// Ids 117..122 take their value from the latest breath with a plateau (PlainWithTime).
const Entry kEntries[] = {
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
    {11, "I:E", "-", &TBreath::GetIE, 1},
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
    {109, "EtCO2", "", &TBreath::GetEtCO2, 2, UnitKind::Co2},
    {110, "VCO2", "-", nullptr, 0},
    {111, "", "", nullptr, 0, UnitKind::Co2PerMl},
    {112, "", "-", nullptr, 0},
    {113, "R2", "-", nullptr, 0},
    {114, "DrivingPaw", "cmH2O", &TBreath::GetDrivingPaw, 1},
    {115, "VT/Kg", "ml/kg", &TBreath::GetVTkg, 2},
    {116, "DrivingPL", "cmH2O", &TBreath::GetDrivingPL, 1},
    {117, "Pplat", "cmH2O", &TBreath::GetPplat, 1, UnitKind::PlainWithTime},
    {118, "DrivingPaw", "cmH2O", &TBreath::GetDrivingPaw, 1, UnitKind::PlainWithTime},
    {119, "DrivingPL", "cmH2O", &TBreath::GetDrivingPL, 1, UnitKind::PlainWithTime},
    {120, "Cstat", "ml/cmH2O", &TBreath::GetCstat, 1, UnitKind::PlainWithTime},
    {121, "PLei", "cmH2O", &TBreath::GetPLei, 1, UnitKind::PlainWithTime},
    {122, "RAW", "cmH2O/l/m", &TBreath::GetRaw, 1, UnitKind::PlainWithTime},
};

// Each id appears once in kEntries, so the first match is the only one; ids outside the table,
// e.g. 32 or 99, give null.
const Entry* Find(int id)
{
    for (const Entry& e : kEntries)
        if (e.id == id)
            return &e;
    return nullptr;
}

const char* Co2UnitText(int co2Unit)
{
    static const char* const kTexts[] = {"mmHg", "kPa", "%"};
    // Only settings 0..2 have a text; any other setting gives null, which the callers turn into
    // "-".
    return co2Unit >= 0 && co2Unit < int(std::size(kTexts)) ? kTexts[co2Unit] : nullptr;
}

} // namespace

bool ParameterCatalogue::IsKnownId(int id) { return Find(id) != nullptr; }

std::string ParameterCatalogue::ParameterShortName(int id)
{
    const Entry* e = Find(id);
    return e ? e->shortName : "-";
}

std::string ParameterCatalogue::ParameterUnitText(int id, int co2Unit)
{
    const Entry* e = Find(id);
    if (!e)
        return "-";
    // Example: id 109 with co2Unit 1 gives "kPa", id 111 with co2Unit 0 gives "mmHg/ml", and
    // either id with co2Unit 3 gives "-".
    switch (e->unitKind) {
    case UnitKind::Co2:
        if (const char* t = Co2UnitText(co2Unit))
            return t;
        return "-";
    case UnitKind::Co2PerMl:
        if (const char* t = Co2UnitText(co2Unit))
            return std::string(t) + "/ml";
        return "-";
    case UnitKind::Plain:
    case UnitKind::PlainWithTime:
        break;
    }
    return e->unit;
}

std::string ParameterCatalogue::ParameterUnitText(int id, int co2Unit, const StudyData& study)
{
    std::string text = ParameterUnitText(id, co2Unit);
    const Entry* e = Find(id);
    if (!e || e->unitKind != UnitKind::PlainWithTime)
        return text;
    // The last breath is still open, so the time refers to the breath before it, the same one
    // ParameterValueText reads.
    TBreath* newest = NewestCompleteBreath(study);
    const TBreath* plateau = newest ? newest->LastWithPlateau() : nullptr;
    // No suffix is added when no breath has a plateau or when the newest breath's own plateau is
    // the one used.
    if (!plateau || plateau == newest)
        return text;
    return text + StartTimeSuffix(plateau->GetStart());
}

std::string ParameterCatalogue::StartTimeSuffix(uint32_t start)
{
    // With 256 samples per second, 15360 samples make a minute. Example: start 40000 gives 2
    // minutes and a remainder of 9280, i.e. 36 seconds, so " 02:36"; beyond 99 minutes three
    // minute digits print.
    const unsigned minutes = start / 15360;
    const unsigned seconds = (start - minutes * 15360) / 256;
    char time[32];
    std::snprintf(time, sizeof time, " %.2u:%.2u", minutes, seconds);
    return time;
}

std::string ParameterCatalogue::ParameterText(TBreath& breath, int id)
{
    const Entry* e = Find(id);
    if (!e || !e->value)
        return "-";
    // I:E has its own format instead of a plain number. The null check above never stops it,
    // because id 11 has a getter.
    if (id == 11)
        return InspiratoryToExpiratoryText(breath);
    const TBreath* source = &breath;
    if (e->unitKind == UnitKind::PlainWithTime) {
        // Ids 117..122 call the getter on the breath LastWithPlateau returns; with none, the text
        // is "-".
        source = breath.LastWithPlateau();
        if (!source)
            return "-";
    }
    // Calls the table's member-function pointer on the chosen breath. For example, id 9 formats
    // GetTi() with 2 decimals.
    return FormatValue((source->*(e->value))(), e->decimals);
}

std::string ParameterCatalogue::InspiratoryToExpiratoryText(const TBreath& b)
{
    const float ie = b.GetIE();
    // A NaN in Ti or Te hides the ratio even when GetIE returned a number.
    if (std::isnan(b.GetTi()) || std::isnan(b.GetTe()) || std::isnan(ie))
        return "-";
    // A positive value stands for the inspiratory side and is written first; zero or a negative
    // value is written after "1:".
    if (ie > 0)
        return FormatValue(ie, 1) + ":1";
    // fabs, not negation: a ratio of 0 (no expiration) reads "1:0.0", never "1:-0.0".
    return "1:" + FormatValue(std::fabs(ie), 1);
}

std::string ParameterCatalogue::ParameterValueText(const StudyData& study, int id)
{
    TBreath* newest = NewestCompleteBreath(study);
    // Gives an empty string, not "-", while no complete breath exists, so callers can tell
    // "nothing yet" from "no value".
    return newest ? ParameterText(*newest, id) : std::string();
}

TBreath* ParameterCatalogue::NewestCompleteBreath(const StudyData& study)
{
    TBreath* last = study.GetLastBreath();
    return last ? last->GetPrevious() : nullptr;
}

uint32_t ParameterCatalogue::ParameterColor(int id)
{
    // Ids 117..122 share the colour of the parameter they mirror: 117 with 7, 118 with 114, 119
    // with 116, 120 with 24, 121 with 100, and 122 with 23.
    switch (id) {
    case 6: case 8: case 12: case 18: case 19: case 115:
        return 0x00FF00;
    case 7: case 13: case 14: case 17: case 22: case 25: case 114: case 117: case 118:
        return 0xFF00FF;
    case 15: case 16:
        return 0xFFFF00;
    case 21: case 23: case 24: case 120: case 122:
        return 0x808080;
    case 27: case 28: case 29:
        return 0x90EE90;
    case 30: case 31:
        return 0x00FFFF;
    case 100: case 101: case 116: case 119: case 121:
        return 0x80FFFF;
    case 102: case 103:
        return 0x808000;
    case 109:
        return 0x0000FF;
    default:
        return 0xFFFFFF;
    }
}

std::span<const ParameterCatalogue::MenuItem> ParameterCatalogue::PanelMenuItems()
{
    // The array has static storage, so the returned span stays valid for the program's lifetime.
    // For Pplat, RAW, Cstat, Driving Paw, DrivingPL and PLei, the menu offers the plateau-referred
    // ids 117..122 instead of 7, 23, 24, 114, 116 and 100.
    static constexpr MenuItem kItems[] = {
        {"RR", 5},          {"RSBI", 6},         {"Pplat", 117},  {"VT", 8},          {"Ti", 9},
        {"Te", 10},         {"I:E", 11},         {"MV", 12},      {"NIP", 13},        {"PEEP", 14},
        {"PEF", 15},        {"PIF", 16},         {"PIP", 17},     {"VTi", 18},        {"VTe", 19},
        {"Ti/Ttot", 20},    {"Cdyn", 21},        {"MAP", 22},     {"RAW", 122},       {"Cstat", 120},
        {"PEP", 25},        {"PIMAX", 27},       {"PEMAX", 28},   {"P01", 29},        {"SP02", 30},
        {"PES swing", 102}, {"AutoPEEP", 103},   {"EtCO2", 109},  {"PLee", 101},      {"Driving Paw", 118},
        {"VT/Kg", 115},     {"DrivingPL", 119},  {"PLei", 121}};
    return kItems;
}
