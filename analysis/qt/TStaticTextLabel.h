#pragma once
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QStaticText>
#include <optional>

// A plain-text label that keeps the layout of its text between paints: windows with many labels,
// repainted after every breath, lay out again only the texts that changed. With word wrap it
// breaks lines at blanks to fit its width.
class TStaticTextLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // A ground of this colour behind the text alone: over a picture, the text reads whatever the
    // picture holds there, and the rest of the label lets the picture show.
    void SetBacking(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStaticText prepared;
    QString preparedText;
    QFont preparedFont;
    qreal preparedWidth = -1;
    int preparedOverhang = -1; // DescenderOverhang of preparedFont, once a backing asks
    std::optional<QColor> backing;
};
