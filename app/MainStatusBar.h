#pragma once
#include <QString>
#include <array>
#include <optional>

#include "app/StatusPanels.h"

class QLabel;
class QStatusBar;

// The main window's status bar: seven panels, each as wide as its design width or its longest text,
// the last one taking what is left.
// GUI thread only.
class TMainStatusBar
{
public:
    explicit TMainStatusBar(QStatusBar* bar);

    QString Text(int panel) const;
    void SetText(int panel, const QString& text);
    // Shown until released: texts set meanwhile wait, and the last of them is shown then.
    void Hold(int panel, const QString& text);
    void Release(int panel);

private:
    void Show(int panel, const QString& text);

    std::array<QLabel*, kStatusPanelCount> panels{};
    std::array<std::optional<QString>, kStatusPanelCount> waiting{};
};
