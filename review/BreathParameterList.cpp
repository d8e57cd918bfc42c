/*
 * Builds the text lines of the review window's breath list. Lines formats one breath as its
 * number, its start time, a line for each kMechanics entry, five lines for catalogue ids 100, 101,
 * 102, 103 and 108, and its comment split by CommentLines. LinesToFit builds the same kinds of
 * line, with the widest value text in place of each value, plus the last breath's number and time
 * and every breath's comment lines. This lets the list be sized before any breath is shown. Both
 * use the one label table and IdLine, which keeps the two sets of lines alike.
 */
#include "review/BreathParameterList.h"

#include <cstdio>
#include <limits>

#include "model/ParameterCatalogue.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "platform/FormatValue.h"

namespace {

using Getter = float (TBreath::*)() const;

struct Labelled
{
    const char* label;
    Getter value; // null: the I:E text
};

// The labels are the list's own, misspelling included.
constexpr Labelled kMechanics[] = {
    {" RR: ", &TBreath::GetRR},         {" RSBI: ", &TBreath::GetRSBI},
    {" Pplat: ", &TBreath::GetPplat},   {" VT: ", &TBreath::GetVT},
    {" Ti: ", &TBreath::GetTi},         {" Te: ", &TBreath::GetTe},
    {" I:E: ", nullptr},                {" MV: ", &TBreath::GetMV},
    {" NIP: ", &TBreath::GetNIP},       {" PEEP: ", &TBreath::GetPEEP},
    {" PEF: ", &TBreath::GetPEF},       {" PIF: ", &TBreath::GetPIF},
    {" PIP: ", &TBreath::GetPIP},       {" VTi: ", &TBreath::GetVTi},
    {" VTe: ", &TBreath::GetVTe},       {" Ti/Ttot: ", &TBreath::GetTiTtot},
    {" Cdyn: ", &TBreath::GetCdyn},     {" MAP: ", &TBreath::GetMAP},
    {" RAW: ", &TBreath::GetRaw},       {" Cstat: ", &TBreath::GetCstat},
    {" DirvingPaw: ", &TBreath::GetDrivingPaw}, {" DrivingPL: ", &TBreath::GetDrivingPL},
    {" PEP: ", &TBreath::GetPEP},       {" PiMax: ", &TBreath::GetPImax},
    {" PeMax: ", &TBreath::GetPEmax},   {" P0.1: ", &TBreath::GetP01},
    {" SpO2: ", &TBreath::GetSpO2},     {" EtCO2: ", &TBreath::GetEtCO2},
};

std::string Value(float v) { return FormatValue(v, 1); }

std::string IdLine(int id, const std::string& value)
{
    // Appended piece by piece: GCC 12 at -O3 takes a literal put before a temporary string for
    // an overlapping copy (a false -Wrestrict).
    std::string line = " ";
    line += ParameterCatalogue::ParameterShortName(id);
    line += ": ";
    return line + value;
}

} // namespace

std::vector<std::string> BreathParameterList::LinesToFit(const StudyData& study)
{
    // Put after every label, I:E's included, so each value line gets the width of the widest
    // value.
    const std::string widestValue = "-8888.8";
    // Lines has the same COMMENTS line, but after the values.
    std::vector<std::string> lines{" COMMENTS: "};
    for (const Labelled& m : kMechanics)
        lines.push_back(m.label + widestValue);
    // The same five catalogue ids as Lines uses.
    for (int id : {100, 101, 102, 103, 108})
        lines.push_back(IdLine(id, widestValue));
    // An empty study adds neither the number nor the time line.
    if (const TBreath* last = study.GetLastBreath()) {
        lines.push_back(" NUM: " + std::to_string(last->GetNumber()));
        lines.push_back(TimeLine(last->GetStart()));
    }
    // A breath without a comment adds nothing here, though Lines always gives at least one comment
    // line, maybe empty.
    for (const TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
        if (!b->GetComment().empty())
            for (std::string& line : CommentLines(b->GetComment()))
                lines.push_back(std::move(line));
    return lines;
}

std::string BreathParameterList::TimeLine(unsigned s)
{
    // Starts are in samples at 256 per second: 921600 is an hour of samples and 15360 a minute.
    // For 1000000, 1 hour leaves 78400, 5 minutes (76800) leave 1600, and 1600 / 256 gives 6
    // seconds.
    const unsigned hours = s / 921600;
    const unsigned minutes = (s - hours * 921600) / 15360;
    const unsigned seconds = (s - hours * 921600 - minutes * 15360) / 256;
    char text[64];
    // %.2u pads to two digits but does not cut, and hours do not wrap at 24; the total in seconds
    // is truncated.
    std::snprintf(text, sizeof text, "Time: +%.2u:%.2u:%.2u  (%us)", hours, minutes, seconds, s / 256);
    return text;
}

std::vector<std::string> BreathParameterList::CommentLines(const std::string& utf8)
{
    // Starts with one empty line, so an empty comment still gives one line.
    std::vector<std::string> lines(1);
    int characters = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx; every other byte begins a character, so
        // counting those counts characters.
        const bool startsCharacter = (c & 0xC0) != 0x80;
        // A new line begins only at a character start, so a multibyte character is never split;
        // the 16th character opens the next line.
        if (startsCharacter && characters == kCommentLineLength) {
            lines.emplace_back();
            characters = 0;
        }
        lines.back() += utf8[i];
        characters += startsCharacter;
    }
    return lines;
}

std::vector<std::string> BreathParameterList::Lines(const TBreath& b, double pesSwing, double peepiDyn,
                                                    double pressureScale)
{
    std::vector<std::string> lines;
    lines.push_back(" NUM: " + std::to_string(b.GetNumber()));
    lines.push_back(TimeLine(b.GetStart()));
    for (const Labelled& m : kMechanics)
        lines.push_back(m.label + (m.value ? Value((b.*m.value)()) : ParameterCatalogue::InspiratoryToExpiratoryText(b)));
    // The dispatcher's values are in counts; without a scale there is no value in cmH2O.
    const auto cmH2O = [pressureScale](double counts) {
        // For example, 250 counts at 50 counts per cmH2O show as 5.0; a zero or negative scale
        // gives NaN.
        return FormatValue(static_cast<float>(pressureScale > 0 ? counts / pressureScale : std::numeric_limits<double>::quiet_NaN()), 1);
    };
    // Ids 100, 101 and 108 take the breath's own values; 102 and 103 take the dispatcher's values,
    // converted.
    lines.push_back(IdLine(100, Value(b.GetPLei())));
    lines.push_back(IdLine(101, Value(b.GetPLee())));
    lines.push_back(IdLine(102, cmH2O(pesSwing)));
    lines.push_back(IdLine(103, cmH2O(peepiDyn)));
    lines.push_back(IdLine(108, Value(b.GetCL())));
    // After the values here, but first in LinesToFit.
    lines.push_back(" COMMENTS: ");
    for (std::string& line : CommentLines(b.GetComment()))
        lines.push_back(std::move(line));
    return lines;
}
