#include "app/MainStatusBar.h"

#include <QLabel>
#include <QStatusBar>

namespace {
constexpr int kWidths[kStatusPanelCount] = {200, 200, 75, 90, 190, 155, 50};
constexpr const char* kDesignTexts[kStatusPanelCount] = {"", "Time: ", "pix/sec ", "", "", "", ""};
} // namespace

TMainStatusBar::TMainStatusBar(QStatusBar* bar)
{
    for (int i = 0; i < kStatusPanelCount; ++i) {
        auto* label = new QLabel(QString::fromLatin1(kDesignTexts[i]), bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        const bool last = i == kStatusPanelCount - 1;
        if (last)
            label->setMinimumWidth(kWidths[i]);
        else
            label->setFixedWidth(kWidths[i]);
        bar->addWidget(label, last ? 1 : 0);
        panels[size_t(i)] = label;
    }
}

QString TMainStatusBar::Text(int panel) const
{
    return panel >= 0 && panel < kStatusPanelCount ? panels[size_t(panel)]->text() : QString();
}

void TMainStatusBar::SetText(int panel, const QString& text)
{
    if (panel >= 0 && panel < kStatusPanelCount)
        panels[size_t(panel)]->setText(text);
}
