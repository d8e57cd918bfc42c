#include "app/MainStatusBar.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStatusBar>
#include <algorithm>

namespace {
constexpr int kWidths[kStatusPanelCount] = {200, 200, 75, 90, 190, 155, 50};
constexpr const char* kDesignTexts[kStatusPanelCount] = {"", "Time: ", "pix/sec ", "", "", "", ""};

// A panel at least as wide as its design width and as the longest text it has shown: the widths
// were made for other fonts. It never narrows, so the panels right of it do not jump with every
// text; when the window is too narrow for all of them, the panels give way instead of the window,
// and a panel that cannot show its whole text shows it cut short with "…" and whole as its tip.
class StatusPanelLabel : public QLabel
{
public:
    StatusPanelLabel(int designWidth, QWidget* parent) : QLabel(parent), width(designWidth) {}

    void ShowText(const QString& text)
    {
        setText(text);
        const int needed = QLabel::sizeHint().width();
        if (needed > width) {
            width = needed;
            updateGeometry();
        }
        UpdateTip();
    }
    QSize sizeHint() const override { return {width, QLabel::sizeHint().height()}; }
    // Given way, a panel keeps room for the beginning of its text and the ellipsis.
    QSize minimumSizeHint() const override
    {
        const int least = std::min(fontMetrics().horizontalAdvance(text()), fontMetrics().horizontalAdvance(kLeast));
        const QMargins m = contentsMargins();
        return {least + m.left() + m.right(), QLabel::minimumSizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = contentsRect();
        style()->drawItemText(&p, r, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                              isEnabled(), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()), foregroundRole());
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        UpdateTip();
    }

private:
    void UpdateTip()
    {
        const bool cut = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
        setToolTip(cut ? text() : QString());
    }

    static inline const QString kLeast = QStringLiteral("Www…");
    int width;
};

} // namespace

TMainStatusBar::TMainStatusBar(QStatusBar* bar)
{
    for (int i = 0; i < kStatusPanelCount; ++i) {
        auto* label = new StatusPanelLabel(kWidths[i], bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->ShowText(QString::fromLatin1(kDesignTexts[i]));
        const bool last = i == kStatusPanelCount - 1;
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
    if (panel < 0 || panel >= kStatusPanelCount)
        return;
    if (waiting[size_t(panel)])
        waiting[size_t(panel)] = text;
    else
        Show(panel, text);
}

void TMainStatusBar::Hold(int panel, const QString& text)
{
    if (panel < 0 || panel >= kStatusPanelCount)
        return;
    if (!waiting[size_t(panel)])
        waiting[size_t(panel)] = panels[size_t(panel)]->text();
    Show(panel, text);
}

void TMainStatusBar::Release(int panel)
{
    if (panel < 0 || panel >= kStatusPanelCount || !waiting[size_t(panel)])
        return;
    Show(panel, *waiting[size_t(panel)]);
    waiting[size_t(panel)].reset();
}

void TMainStatusBar::Show(int panel, const QString& text)
{
    static_cast<StatusPanelLabel*>(panels[size_t(panel)])->ShowText(text);
}
