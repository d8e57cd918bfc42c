#pragma once
#include <QString>
#include <array>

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

private:
    std::array<QLabel*, kStatusPanelCount> panels{};
};
