#pragma once
#include <array>

#include "app/MainSettings.h"

class QAction;
class QLabel;
class QMenu;
class QWidget;
class StudyData;
class TIniFile;

// The four numeric panels: each shows one parameter's short name, value and unit in the
// parameter's colour; its pop-up menu chooses the parameter, and the choice is kept in the settings
// file. GUI thread only.
class TNumericPanels
{
public:
    static constexpr int kPanelCount = MainSettings::kPanelCount;

    struct Panel
    {
        QWidget* panel;
        QLabel* name;
        QLabel* value;
        QLabel* unit;
    };

    TNumericPanels(const std::array<Panel, kPanelCount>& panels, TIniFile& settings, const StudyData& study,
                   const MainSettings& config);

    void ChooseParameter(int panel, QAction* item);
    // Name, value and unit of every panel from the study's newest complete breath.
    void UpdateParameterPanels();

    int PanelParameterId(int panel) const { return ids[size_t(panel)]; }
    QMenu* ParameterMenu(int panel) const { return menus[size_t(panel)]; }

private:
    std::array<Panel, kPanelCount> panels;
    std::array<QMenu*, kPanelCount> menus{};
    std::array<int, kPanelCount> ids{};
    TIniFile& settings;
    const StudyData& study;
    int co2Unit;
};
