#pragma once
#include <QFont>
#include <QLabel>
#include <QStaticText>

// A plain-text label that keeps the layout of its text between paints: windows with many labels,
// repainted after every breath, lay out again only the texts that changed. With word wrap it
// breaks lines at blanks to fit its width.
class TStaticTextLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStaticText prepared;
    QString preparedText;
    QFont preparedFont;
    qreal preparedWidth = -1;
};
