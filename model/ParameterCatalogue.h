#pragma once
#include <cstdint>
#include <span>
#include <string>

class StudyData;
class TBreath;

// The displayable values by parameter id: ids -4..31 (the four basic signals and the monitor's
// parameter slots) and 100..122 (computed values). Every lookup checks the id: an unknown id
// reads "-".
class ParameterCatalogue
{
public:
    ParameterCatalogue() = delete;

    static bool IsKnownId(int id);
    static std::string ParameterShortName(int id);
    // co2Unit is the CO2-unit setting: 0 mmHg, 1 kPa, 2 %. Ids 117..122 carry no time here.
    static std::string ParameterUnitText(int id, int co2Unit);
    // The unit text for the newest complete breath: ids 117..122 name the start time of the breath
    // their value comes from when that is an earlier breath.
    static std::string ParameterUnitText(int id, int co2Unit, const StudyData& study);
    // " mm:ss" of a breath start that a plateau-referred value comes from (the minutes not reduced
    // modulo 60).
    static std::string StartTimeSuffix(uint32_t start);
    // The value text of one breath; "-" when not computed or the id has no breath value.
    static std::string ParameterText(TBreath& breath, int id);
    // "1.5:1" for Ti/Te 1.5, "1:2.0" for Te/Ti 2; "-" when not computed.
    static std::string InspiratoryToExpiratoryText(const TBreath& breath);
    // ParameterText of the newest complete breath; empty while the study has fewer than two breaths.
    static std::string ParameterValueText(const StudyData& study, int id);
    // The breath before the study's last (still open) breath; null when there is none.
    static TBreath* NewestCompleteBreath(const StudyData& study);

    // The colour a parameter is shown in (0x00BBGGRR); white for ids without one.
    static uint32_t ParameterColor(int id);
    // What the numeric panels' menus offer, in menu order.
    struct MenuItem
    {
        const char* caption;
        int id;
    };
    static std::span<const MenuItem> PanelMenuItems();
};
