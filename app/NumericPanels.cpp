// Plain headers first: some of them use "signals" and "slots" as names, which Qt defines as macros.
#include "model/ParameterCatalogue.h"
#include "model/StudyData.h"
#include "platform/IniFile.h"

#include "app/NumericPanels.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "gui/ColorRef.h"

TNumericPanels::TNumericPanels(const std::array<Panel, kPanelCount>& panels_, TIniFile& settings_,
                               const StudyData& study_, const MainSettings& config)
    : panels(panels_), settings(settings_), study(study_), co2Unit(config.co2Unit)
{
    static constexpr const char* kMenuNames[kPanelCount] = {"PopupMenuParam", "PopupMenuParam2", "PopupMenuParam3",
                                                            "PopupMenuParam4"};
    for (int k = 0; k < kPanelCount; ++k) {
        ids[size_t(k)] = config.parameterIds[size_t(k)];
        QWidget* panel = panels[size_t(k)].panel;
        QMenu* menu = new QMenu(panel);
        menu->setObjectName(QString::fromLatin1(kMenuNames[k]));
        for (const ParameterCatalogue::MenuItem& item : ParameterCatalogue::PanelMenuItems()) {
            // The first panel's menu spells this one item without the blank.
            const bool joined = k == 0 && item.id == 118;
            QAction* a = menu->addAction(joined ? QStringLiteral("DrivingPaw") : QString::fromLatin1(item.caption));
            a->setData(item.id);
        }
        QObject::connect(menu, &QMenu::triggered, menu, [this, k](QAction* a) { ChooseParameter(k, a); });
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(panel, &QWidget::customContextMenuRequested, panel,
                         [menu, panel](const QPoint& p) { menu->popup(panel->mapToGlobal(p)); });
        menus[size_t(k)] = menu;
    }
}

void TNumericPanels::ChooseParameter(int panel, QAction* item)
{
    ids[size_t(panel)] = item->data().toInt();
    settings.WriteInteger("Parameters", "parameter" + std::to_string(panel) + "idx", ids[size_t(panel)]);
    UpdateParameterPanels();
}

void TNumericPanels::UpdateParameterPanels()
{
    for (int k = 0; k < kPanelCount; ++k) {
        const int id = ids[size_t(k)];
        const Panel& p = panels[size_t(k)];
        const QString style =
            QStringLiteral("color: %1;").arg(FromColorRef(ParameterCatalogue::ParameterColor(id)).name());
        p.name->setText(QString::fromStdString(ParameterCatalogue::ParameterShortName(id)));
        p.value->setText(QString::fromStdString(ParameterCatalogue::ParameterValueText(study, id)));
        p.unit->setText(QString::fromStdString(ParameterCatalogue::ParameterUnitText(id, co2Unit, study)));
        for (QLabel* label : {p.name, p.value, p.unit})
            label->setStyleSheet(style);
    }
}
