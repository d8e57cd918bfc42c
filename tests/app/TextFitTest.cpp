// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tests/fixtures/StudyRecorder.h"

#include "acquisition/Capnograph.h"
#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "model/StudyData.h"
#include "model/TBreath.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/LoopsAnalysis.h"
#include "analysis/qt/TFormCampbell.h"
#include "analysis/qt/TFormLoops.h"
#include "analysis/qt/TFormPtp.h"
#include "analysis/qt/TFormVolumetricCapnography.h"
#include "app/AnalysisWindows.h"
#include "app/MainSettings.h"
#include "app/TLinePlot.h"
#include "app/StripGrid.h"
#include "app/plot/PlotBreathBands.h"
#include "model/StudyEvent.h"
#include "gui/TStripImage.h"
#include "app/SDIAppForm.h"
#include "app/StatusPanels.h"
#include "app/TAboutBox.h"
#include "gui/ColorRef.h"
#include "gui/ProgramFonts.h"
#include "gui/WidgetStyle.h"
#include "platform/IniFile.h"
#include "review/BreathParameterList.h"
#include "review/qt/ReviewBehaviour.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/BreathChannels.h"
#include "tools/sim/SyntheticLung.h"

namespace {

// The left button pressed at column `from` of a strip's picture, moved to `to` and let go there,
// as the mouse hands it to the window.
void MouseDrag(QWidget* strip, int from, int to)
{
    QWindow* window = strip->window()->windowHandle();
    const auto at = [strip](int x) { return strip->mapTo(strip->window(), QPoint(x, strip->height() / 2)); };
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at(from));
    QTest::mouseMove(window, at(to));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at(to));
}

// Where a text does not fit: the window, the widget, the text, what it needs and what it has.
std::string Misfit(const QWidget* widget, const QString& text, QSize needed, QSize box)
{
    return QStringLiteral("%1/%2 \"%3\" needs %4x%5, has %6x%7")
        .arg(widget->window()->objectName(), widget->objectName(), text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(box.width())
        .arg(box.height())
        .toStdString();
}

void Check(std::vector<std::string>& misfits, const QWidget* widget, const QString& text, QSize needed, QSize box)
{
    if (needed.width() > box.width() || needed.height() > box.height())
        misfits.push_back(Misfit(widget, text, needed, box));
}

// Every label, check box, button caption and list line of a shown window, measured with the font
// it is drawn in against the box it has.
std::vector<std::string> TextsThatDoNotFit(QWidget* window)
{
    std::vector<std::string> misfits;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        const QFontMetrics m(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull())
                continue;
            const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                             -label->margin());
            const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
            const QSize needed =
                m.boundingRect(QRect(0, 0, label->wordWrap() ? box.width() : 100000, 100000), flags, label->text())
                    .size()
                    .expandedTo(QSize(0, m.height()));
            Check(misfits, label, label->text(), needed, box.size());
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* button = static_cast<QAbstractButton*>(w);
            const bool radio = qobject_cast<QRadioButton*>(w);
            const int indicator = button->style()->pixelMetric(
                radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, nullptr, button);
            if (!button->text().isEmpty())
                Check(misfits, button, button->text(),
                      QSize(button->sizeHint().width(), std::max(m.height(), indicator)), button->size());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            Check(misfits, button, button->text(), QSize(m.horizontalAdvance(button->text()) + margin, m.height()),
                  button->size());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            Check(misfits, group, group->title(), QSize(m.horizontalAdvance(group->title()), m.height()),
                  group->size());
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            // The line's place as the style lays the item out, less the margins it draws the text within.
            const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
            for (int i = 0; i < list->count(); ++i) {
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.rect = list->visualItemRect(list->item(i));
                option.text = list->item(i)->text();
                option.font = list->font();
                option.fontMetrics = m;
                option.features = QStyleOptionViewItem::HasDisplay;
                const QRect text = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
                const int width = int(std::ceil(QFontMetricsF(list->font()).horizontalAdvance(option.text)));
                Check(misfits, list, option.text, QSize(width + margin, m.height()), text.size());
            }
        }
    }
    return misfits;
}

// ---- what a label paints, pixel by pixel ----

// The label's text in a colour no window uses, so that its ink tells apart from anything else.
constexpr QRgb kInkColour = qRgb(255, 0, 255);

bool IsInk(QRgb p) { return qAlpha(p) > 0 && qRed(p) > 2 * qGreen(p) + 8 && qBlue(p) > 2 * qGreen(p) + 8; }

// The label painted in the ink colour onto a picture filled with `ground`, `grow` pixels larger each
// way than the label while its text stays where it is: ink outside the label's own rectangle is
// text the label cuts. With `text` set, that text instead of the label's.
QImage RenderLabel(QLabel* label, QColor ground, int grow = 0, const QString* text = nullptr)
{
    const QRect geometry = label->geometry();
    const QMargins margins = label->contentsMargins();
    const QSize minimum = label->minimumSize(), maximum = label->maximumSize();
    const QPalette palette = label->palette();
    const QString shown = label->text();
    const bool autoFill = label->autoFillBackground();
    QPalette inked = palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            inked.setColor(group, role, QColor(kInkColour));
    label->setPalette(inked);
    if (grow > 0) {
        // A widget's background belongs to its rectangle: grown, it would pass for text.
        label->setAutoFillBackground(false);
        label->setMinimumSize(0, 0);
        label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        label->setContentsMargins(margins + QMargins(grow, grow, grow, grow));
        label->setGeometry(geometry.adjusted(-grow, -grow, grow, grow));
    }
    if (text)
        label->setText(*text);
    QImage picture(label->size(), QImage::Format_ARGB32);
    picture.fill(ground);
    label->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    if (text)
        label->setText(shown);
    if (grow > 0) {
        label->setGeometry(geometry);
        label->setContentsMargins(margins);
        label->setMinimumSize(minimum);
        label->setMaximumSize(maximum);
        label->setAutoFillBackground(autoFill);
    }
    label->setPalette(palette);
    return picture;
}

QString Box(const QRect& r)
{
    return QStringLiteral("%1..%2 x %3..%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
}

QRect InkBox(const QImage& picture)
{
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (IsInk(picture.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// A label with a picture of its own (a pixmap) is a picture, not a text.
bool IsTextLabel(const QLabel* label) { return !label->text().isEmpty() && label->pixmap().isNull(); }
bool IsPicture(const QWidget* w)
{
    auto* label = qobject_cast<const QLabel*>(w);
    return label && !label->pixmap().isNull();
}

// Every text label of a shown window, as it paints itself: its text whole inside it, with room for
// the font's descenders; no two texts over each other; and over a picture, drawn above it and read
// on a ground of its own wherever the picture under its letters is not plain black.
std::vector<std::string> LabelInkMisfits(QWidget* window)
{
    constexpr int kGrow = 24;
    // Letters below the baseline, the deepest a font has.
    const QString descenders = QStringLiteral("gjpqy");
    std::vector<std::string> misfits;
    const auto misfit = [&](const QWidget* w, const QString& text, const QString& what) {
        misfits.push_back(QStringLiteral("%1/%2 \"%3\" %4").arg(window->objectName(), w->objectName(), text, what).toStdString());
    };
    struct Text
    {
        QLabel* label;
        QRect box; // in the window
    };
    std::vector<Text> texts;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->window() != window || !IsTextLabel(label))
            continue;
        const QString text = label->text();
        if (label->width() <= 0 || label->height() <= 0) {
            misfit(label, text, QStringLiteral("has no room at all"));
            continue;
        }
        const QRect inside(kGrow, kGrow, label->width(), label->height());
        for (const QString* probe : {&text, &descenders}) {
            const QRect ink = InkBox(RenderLabel(label, Qt::transparent, kGrow, probe));
            if (ink.isNull())
                continue;
            // The probe asks only for the height: its width is not the label's text.
            const bool cut = probe == &text ? !inside.contains(ink)
                                            : ink.top() < inside.top() || ink.bottom() > inside.bottom();
            if (cut)
                misfit(label, *probe,
                       QStringLiteral("is cut: its letters cover %1..%2 x %3..%4 of the label's 0..%5 x 0..%6")
                           .arg(ink.left() - kGrow).arg(ink.right() - kGrow).arg(ink.top() - kGrow)
                           .arg(ink.bottom() - kGrow).arg(label->width() - 1).arg(label->height() - 1));
        }
        const QImage onBlack = RenderLabel(label, Qt::black);
        const QRect ink = InkBox(onBlack);
        if (ink.isNull())
            continue;
        texts.push_back({label, ink.translated(label->mapTo(window, QPoint(0, 0)))});

        // A picture under the letters: the widget painted before the label among its siblings.
        QWidget* parent = label->parentWidget();
        const QObjectList& siblings = parent->children();
        for (QObject* o : siblings) {
            auto* picture = qobject_cast<QLabel*>(o);
            if (!picture || !IsPicture(picture) || !picture->isVisibleTo(window))
                continue;
            const QRect letters = ink.translated(label->pos() - picture->pos()); // in the picture
            if (!picture->rect().intersects(letters))
                continue;
            if (siblings.indexOf(picture) > siblings.indexOf(label)) {
                misfit(label, text, QStringLiteral("lies under the picture %1").arg(picture->objectName()));
                continue;
            }
            const QImage under = picture->pixmap().toImage();
            bool drawn = false;
            const QRect area = letters & under.rect();
            for (int y = area.top(); y <= area.bottom() && !drawn; ++y)
                for (int x = area.left(); x <= area.right() && !drawn; ++x)
                    drawn = (under.pixel(x, y) & 0xFFFFFF) != 0;
            if (!drawn)
                continue;
            // Painted onto white, a text without a ground of its own lets the white through.
            const QImage onWhite = RenderLabel(label, Qt::white);
            bool seeThrough = false;
            for (int y = ink.top(); y <= ink.bottom() && !seeThrough; ++y)
                for (int x = ink.left(); x <= ink.right() && !seeThrough; ++x)
                    seeThrough = onWhite.pixel(x, y) != onBlack.pixel(x, y);
            if (seeThrough)
                misfit(label, text, QStringLiteral("is drawn over what %1 shows there, without a ground of its own")
                                        .arg(picture->objectName()));
        }
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (texts[i].box.intersects(texts[j].box))
                misfit(texts[i].label, texts[i].label->text(),
                       QStringLiteral("runs into %1 \"%2\": letters at %3 and %4")
                           .arg(texts[j].label->objectName(), texts[j].label->text(), Box(texts[i].box), Box(texts[j].box)));
    return misfits;
}


// ---- the strips' axis areas, pixel by pixel ----

// The boxes of the separate texts among the marked pixels: pixels touching one another, and runs of
// them at most `gap` columns apart on the same rows (the letters of one number, the words of a text).
std::vector<QRect> TextBoxes(const std::vector<std::vector<bool>>& marked, int gap = 3)
{
    const int h = int(marked.size()), w = h ? int(marked[0].size()) : 0;
    std::vector<std::vector<bool>> seen(size_t(h), std::vector<bool>(size_t(w), false));
    std::vector<QRect> boxes;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (!marked[size_t(y0)][size_t(x0)] || seen[size_t(y0)][size_t(x0)])
                continue;
            QRect box;
            std::vector<QPoint> todo{{x0, y0}};
            seen[size_t(y0)][size_t(x0)] = true;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                box |= QRect(p, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x() + dx, y = p.y() + dy;
                        if (x >= 0 && y >= 0 && x < w && y < h && marked[size_t(y)][size_t(x)] && !seen[size_t(y)][size_t(x)]) {
                            seen[size_t(y)][size_t(x)] = true;
                            todo.push_back({x, y});
                        }
                    }
            }
            boxes.push_back(box);
        }
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i)
            for (size_t j = i + 1; j < boxes.size() && !merged; ++j)
                if (boxes[i].adjusted(-gap, 0, gap, 0).intersects(boxes[j])) {
                    boxes[i] |= boxes[j];
                    boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
    }
    return boxes;
}

// A strip's title and its axis numbers, left of the ticks: the title apart from every number, and
// every number whole inside the strip. The title is told by its colour, the numbers by the axis grey.
std::vector<std::string> AxisTextMisfits(const QImage& strip, const QString& name, int numbersEnd, QRgb title)
{
    std::vector<std::string> misfits;
    const int h = strip.height();
    const int w = std::min(numbersEnd, strip.width());
    std::vector<std::vector<bool>> grey(size_t(h), std::vector<bool>(size_t(w), false));
    QRect titleBox;
    int mixed = 0;
    const double t[3] = {double(qRed(title)), double(qGreen(title)), double(qBlue(title))};
    const double tt = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = strip.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            // The faintest edges of antialiased letters could be of either colour.
            if (std::max({r, g, b}) < 48)
                continue;
            if (std::abs(r - g) <= 4 && std::abs(g - b) <= 4) {
                grey[size_t(y)][size_t(x)] = true;
                continue;
            }
            // The title's colour, antialiased over black: a shade of it.
            const double a = (r * t[0] + g * t[1] + b * t[2]) / tt;
            if (std::abs(r - a * t[0]) <= 8 && std::abs(g - a * t[1]) <= 8 && std::abs(b - a * t[2]) <= 8)
                titleBox |= QRect(x, y, 1, 1);
            else
                ++mixed;
        }
    if (mixed > 0)
        misfits.push_back(QStringLiteral("%1: %2 pixels of the title and a number over each other").arg(name).arg(mixed).toStdString());
    for (const QRect& n : TextBoxes(grey)) {
        if (n.top() == 0 || n.bottom() == h - 1)
            misfits.push_back(QStringLiteral("%1: the number at %2 is cut by the strip's edge").arg(name, Box(n)).toStdString());
        if (!titleBox.isNull() && n.intersects(titleBox))
            misfits.push_back(QStringLiteral("%1: the title at %2 runs into the number at %3").arg(name, Box(titleBox), Box(n)).toStdString());
    }
    return misfits;
}


// The texts over the top strip of a review window, told apart by colour: the cursors' texts (in
// the colour the test's settings give them) and the study's event texts (their grey), each
// neither over the other. Pixels of the background's shades, the curve and the cursor lines are
// left aside; the boxes are those of the separate texts.
struct OverlayTexts
{
    std::vector<QRect> cursor, event;
};
OverlayTexts OverlayTextBoxes(const QImage& strip, int left, int bottom)
{
    const int h = std::min(bottom, strip.height()), w = strip.width();
    std::vector<std::vector<bool>> cursor(size_t(h), std::vector<bool>(size_t(w), false)), event = cursor;
    // The breath bands of breaths neither selected nor marked.
    const int grounds[] = {0x00, 0x20};
    for (int y = 0; y < h; ++y)
        for (int x = left; x < w; ++x) {
            const QRgb p = strip.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            if (std::abs(g - b) > 6)
                continue; // the curve, the cursor lines
            if (r > g + 24)
                cursor[size_t(y)][size_t(x)] = true;
            else if (std::abs(r - g) <= 6 && std::none_of(std::begin(grounds), std::end(grounds), [&](int c) { return std::abs(r - c) <= 8; }))
                event[size_t(y)][size_t(x)] = true;
        }
    return {TextBoxes(cursor, 6), TextBoxes(event, 6)};
}

// ---- texts over the curves, pixel by pixel ----

// How much of `colour` a pixel drawn in it on the strips' black ground holds: 0 for black, 1 for
// the colour itself; -1 when the pixel is no shade of it.
double ShadeOf(QRgb p, QRgb colour)
{
    const double t[3] = {double(qRed(colour)), double(qGreen(colour)), double(qBlue(colour))};
    const double v[3] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p))};
    const double a = (v[0] * t[0] + v[1] * t[1] + v[2] * t[2]) / (t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    const bool shade =
        a <= 1.03 && std::abs(v[0] - a * t[0]) <= 6 && std::abs(v[1] - a * t[1]) <= 6 && std::abs(v[2] - a * t[2]) <= 6;
    return shade ? a : -1;
}

// A pixel of a text in `colour` drawn on the strips' black ground.
bool IsShadeOf(QRgb p, QRgb colour) { return ShadeOf(p, colour) >= 0; }

// Part of a grey breath band: a 2 x 2 block of one band colour, which no letter's edge draws.
bool InGreyBand(const QImage& strip, int x, int y)
{
    const QRgb c = strip.pixel(x, y) & 0xFFFFFF;
    const QRgb bands[] = {FromColorRef(kSelectedBandColour).rgb() & 0xFFFFFF,
                          FromColorRef(kSelectedBandColour + kInspirationBandTint).rgb() & 0xFFFFFF,
                          FromColorRef(kInspirationBandTint).rgb() & 0xFFFFFF};
    if (std::find(std::begin(bands), std::end(bands), c) == std::end(bands) || x + 1 >= strip.width() ||
        y + 1 >= strip.height())
        return false;
    return (strip.pixel(x + 1, y) & 0xFFFFFF) == c && (strip.pixel(x, y + 1) & 0xFFFFFF) == c &&
           (strip.pixel(x + 1, y + 1) & 0xFFFFFF) == c;
}

// The texts of a strip whose boxes hold a pixel of what is drawn under them (a curve, a band, a
// line, another text): every pixel of a text's box must be a shade of the text's colour on the
// strip's black ground. Beside a text, a space's width left and right on its rows, the ground
// goes on: a curve ending there, or running between two texts side by side, would read as a sign.
// Only the curve area counts, less the cursor lines (`lines`, their columns) and any text's box.
void CrossedTexts(std::vector<std::string>& misfits, const QImage& strip, const std::vector<QRect>& boxes, QRgb colour,
                  const QString& where, int areaLeft, const std::vector<int>& lines, const std::vector<QRect>& allTexts)
{
    constexpr int kBeside = 3;
    const QRect curveArea(QPoint(areaLeft, 0), QPoint(strip.width() - 1, strip.height() - 1));
    for (const QRect& box : boxes) {
        const QRect area = box & strip.rect();
        int crossed = 0;
        QPoint first;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (!IsShadeOf(strip.pixel(x, y), colour) || InGreyBand(strip, x, y)) {
                    if (crossed++ == 0)
                        first = QPoint(x, y);
                }
        const QRect beside = box.adjusted(-kBeside, 0, kBeside, 0) & curveArea;
        int near = 0;
        QPoint firstNear;
        for (int y = beside.top(); y <= beside.bottom(); ++y)
            for (int x = beside.left(); x <= beside.right(); ++x) {
                const QPoint at(x, y);
                if (std::any_of(lines.begin(), lines.end(), [x](int c) { return std::abs(x - c) <= 1; }) ||
                    std::any_of(allTexts.begin(), allTexts.end(), [&](const QRect& t) { return t.contains(at); }))
                    continue;
                if ((strip.pixel(at) & 0xFFFFFF) != 0 && near++ == 0)
                    firstNear = at;
            }
        if (crossed > 0)
            misfits.push_back(QStringLiteral("%1: the text at %2 is crossed: %3 pixels of what lies under it, the first at %4,%5 (#%6)")
                                  .arg(where, Box(box)).arg(crossed).arg(first.x()).arg(first.y())
                                  .arg(strip.pixel(first) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                  .toStdString());
        if (near > 0)
            misfits.push_back(QStringLiteral("%1: beside the text at %2 lie %3 pixels of what is drawn there, the first at %4,%5 (#%6)")
                                  .arg(where, Box(box)).arg(near).arg(firstNear.x()).arg(firstNear.y())
                                  .arg(strip.pixel(firstNear) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                  .toStdString());
    }
}

// Any two of a strip's texts whose letters lie over each other.
void TextsOverEachOther(std::vector<std::string>& misfits, const std::vector<QRect>& texts, const QString& where)
{
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (texts[i].intersects(texts[j]))
                misfits.push_back(QStringLiteral("%1: the texts at %2 and %3 print over each other")
                                      .arg(where, Box(texts[i]), Box(texts[j])).toStdString());
}

// The patients the programs were tried with: pressure support with an effort of its own (VT about
// 1,400 ml) and the simulator's default volume control (500 ml).
SyntheticLungParams PressureSupportPatient()
{
    SyntheticLungParams p;
    p.mode = SyntheticLungParams::Mode::PressureSupport;
    p.compliance = 190;
    p.muscleAmplitude = 8;
    return p;
}

struct NamedPatient
{
    const char* name;
    SyntheticLungParams params;
};
const std::vector<NamedPatient>& TriedPatients()
{
    static const std::vector<NamedPatient> patients{{"pressure support", PressureSupportPatient()}, {"volume control", {}}};
    return patients;
}

// Shows every window and dialog the main window owns, one at a time, and collects its misfits.
std::vector<std::string> MisfitsOfEveryWindow(TSDIAppForm& main)
{
    std::vector<std::string> misfits = TextsThatDoNotFit(&main);
    for (std::string& m : LabelInkMisfits(&main))
        misfits.push_back(std::move(m));
    for (QWidget* w : main.findChildren<QWidget*>()) {
        if (!w->isWindow() || w->inherits("QMenu"))
            continue;
        const bool wasShown = w->isVisible();
        w->show();
        QCoreApplication::processEvents();
        for (std::string& m : TextsThatDoNotFit(w))
            misfits.push_back(std::move(m));
        for (std::string& m : LabelInkMisfits(w))
            misfits.push_back(std::move(m));
        if (!wasShown)
            w->hide();
    }
    return misfits;
}

// The captions a picture was painted with: each inside the picture, none over another.
std::vector<std::string> CaptionsThatDoNotFit(const QString& window, const std::vector<PaintedCaption>& captions,
                                              QSize picture)
{
    std::vector<std::string> misfits;
    for (size_t i = 0; i < captions.size(); ++i) {
        const PaintedCaption& c = captions[i];
        if (!QRect(QPoint(0, 0), picture).contains(c.box))
            misfits.push_back(QStringLiteral("%1 painted \"%2\" leaves the picture").arg(window, c.text).toStdString());
        for (size_t j = 0; j < i; ++j)
            if (captions[j].box.intersects(c.box))
                misfits.push_back(QStringLiteral("%1 painted \"%2\" over \"%3\"").arg(window, c.text, captions[j].text).toStdString());
    }
    return misfits;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += "\n  " + l;
    return all;
}

// The status texts the programs write, the longest of each panel.
void ShowLongestStatusTexts(TSDIAppForm& w)
{
    const std::pair<int, std::string> texts[] = {
        {kSerialNumberPanel, "  Serial number: FT9ZQ8WX"},
        {kLinkPanel, MonitorLink::kReconnecting},
        {kLinkPanel, "Searching for Capnograph device..."},
        {kMonitorPortPanel, "Exporting: 100%"},
        {kMonitorPortPanel, "Loading: 100%"},
        {kMonitorPortPanel, "Vantrel [12]"},
        {kCapnographPanel, Capnograph::kDisconnected},
        {kNoticePanel, MonitorParser::kFirmwareNotice},
        {kNoticePanel, TAboutBox::kStatusNotice},
    };
    for (const auto& [panel, text] : texts)
        w.SetStatusText(panel, QString::fromStdString(text));
}

class TextFitTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QtTestApplication();
        folder = new std::string(::testing::TempDir() + "vant text fit " + std::to_string(::getpid()));
        std::filesystem::create_directories(*folder);
        study = new std::string(*folder + "/study.vant");
        ASSERT_TRUE(RecordSimulatedStudy(*study, 40, "A comment longer than one line of the list", 20));
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(*folder);
        delete study;
        delete folder;
    }
    void SetUp() override
    {
        // Without the faces the windows were laid out for every check below is meaningless.
        const QFont tahoma = PixelFont("Tahoma", 16);
        ASSERT_EQ(QFontInfo(tahoma).family(), QStringLiteral("Tahoma"))
            << "no Tahoma-metric font: scripts/install-deps.sh installs fonts-wine (" << TahomaFontFiles().join(QStringLiteral(", ")).toStdString() << ")";
        ASSERT_EQ(QFontInfo(PixelFont("Arial", 12)).family(), QStringLiteral("Liberation Sans"))
            << "no Arial-metric font: scripts/install-deps.sh installs fonts-liberation2";
    }
    void TearDown() override
    {
        if (w)
            w->Shutdown();
    }

    // The review program with the study loaded, its settings file holding the given lines of the
    // "Plot" section. Returns the window's own size.
    QSize OpenInReview(const std::string& file, const std::string& plot = {})
    {
        const std::string settings = MainSettings::PrepareSettingsFile(true);
        if (!plot.empty()) {
            std::ofstream ini(settings);
            ini << "[Plot]\r\n" << plot;
        }
        w = std::make_unique<TSDIAppForm>(ProgramKind::Review, QStringList{QStringLiteral("vantorecap")});
        w->DrawTimer()->stop();
        const QSize ownSize = w->size();
        w->show();
        w->Review()->askStudyFile = [file] { return QString::fromStdString(file); };
        w->ToolButton26Click();
        EXPECT_TRUE(ProcessEventsUntil([&] { return w->Review()->IsStudyLoaded(); })) << file;
        std::filesystem::remove(settings);
        return ownSize;
    }
    // Cursor texts in the ink colour, to find them among the painted pixels.
    static std::string InkCursorTexts() { return "plotColorCursor=" + std::to_string(0xFF00FF) + "\r\n"; }

    static std::string* folder;
    static std::string* study;
    std::unique_ptr<TSDIAppForm> w;
};

std::string* TextFitTest::folder = nullptr;
std::string* TextFitTest::study = nullptr;

TEST_F(TextFitTest, EveryTextOfTheAcquisitionProgramFitsItsPlace)
{
    w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")});
    w->DrawTimer()->stop();
    w->show();
    ShowLongestStatusTexts(*w);
    QCoreApplication::processEvents();
    const std::vector<std::string> misfits = MisfitsOfEveryWindow(*w);
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " texts do not fit:" << Lines(misfits);
}

TEST_F(TextFitTest, EveryTextOfTheReviewProgramFitsItsPlace)
{
    w = std::make_unique<TSDIAppForm>(ProgramKind::Review, QStringList{QStringLiteral("vantorecap")});
    w->DrawTimer()->stop();
    w->show();
    w->Review()->askStudyFile = [] { return QString::fromStdString(*study); };
    w->ToolButton26Click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->Review()->IsStudyLoaded(); }));
    w->DrawTimerTimer();
    QCoreApplication::processEvents();
    // Where the list and the strips stand once the study is loaded, before any breath is shown.
    const auto* list = w->findChild<QListWidget*>(QStringLiteral("ReviewParameters"));
    const int listWidth = list->width();
    const QPoint stripsAt = w->StripImage(3)->mapTo(w.get(), QPoint(0, 0));
    // The user steps to a breath: its values fill the list and the analysis windows.
    auto* scrollBar = w->findChild<QScrollBar*>(QStringLiteral("ReviewSrcollBar"));
    // After the first the lists are laid out in the width the first one left; by the sixth the
    // capnogram averages enough breaths to draw its construction.
    for (int i = 0; i < 6; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(scrollBar, &down);
        QCoreApplication::processEvents();
    }
    ASSERT_NE(w->Review()->SelectedBreath(), nullptr);
    ShowLongestStatusTexts(*w);
    QCoreApplication::processEvents();
    std::vector<std::string> misfits = MisfitsOfEveryWindow(*w);
    // The capnogram's construction, with PaCO2 and PACO2 a few mmHg apart.
    const TFormVolumetricCapnography& capnography = *w->AnalysisWindows().Capnography();
    const std::vector<PaintedCaption>& captions = capnography.PaintedCaptions();
    ASSERT_TRUE(std::any_of(captions.begin(), captions.end(), [](const PaintedCaption& c) { return c.text == QStringLiteral("PACO2"); }));
    for (std::string& m : CaptionsThatDoNotFit(capnography.objectName(), captions, capnography.PictureRect().size()))
        misfits.push_back(std::move(m));

    // The study's last breath: its time line is the list's longest; showing it, as any breath
    // before it, moves nothing.
    for (TBreath* shown = nullptr; shown != w->Review()->SelectedBreath();) {
        shown = w->Review()->SelectedBreath();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(scrollBar, &down);
        QCoreApplication::processEvents();
    }
    const TBreath* last = w->Review()->SelectedBreath();
    ASSERT_EQ(last->GetNext(), w->Core().Study().GetLastBreath());
    ASSERT_EQ(list->item(1)->text().toStdString(), BreathParameterList::TimeLine(last->GetStart()));
    EXPECT_EQ(list->width(), listWidth);
    EXPECT_EQ(w->StripImage(3)->mapTo(w.get(), QPoint(0, 0)), stripsAt);
    for (std::string& m : TextsThatDoNotFit(w.get()))
        misfits.push_back(std::move(m));
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " texts do not fit:" << Lines(misfits);
}

// A window too narrow for all the status-bar panels: each panel shows what it can of its text,
// cut short with "…" inside the panel, and the whole text as its tool tip.
TEST_F(TextFitTest, StatusPanelsOfANarrowWindowCutTheirTextsReadably)
{
    w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")});
    w->DrawTimer()->stop();
    w->show();
    ShowLongestStatusTexts(*w);
    w->resize(w->minimumWidth(), 600);
    QCoreApplication::processEvents();
    std::vector<std::string> misfits = LabelInkMisfits(w.get());
    int cut = 0;
    for (int i = 0; i < kStatusPanelCount; ++i) {
        auto* panel = Child<QLabel>(w.get(), QStringLiteral("StatusPanel%1").arg(i).toLatin1().constData());
        const bool whole = panel->fontMetrics().horizontalAdvance(panel->text()) <= panel->contentsRect().width();
        cut += !whole;
        EXPECT_EQ(panel->toolTip().toStdString(), whole ? std::string() : panel->text().toStdString()) << i;
    }
    EXPECT_GT(cut, 0);
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " texts do not fit:" << Lines(misfits);
}

// Every strip's rotated title and its axis numbers, at every height the main window can be given:
// apart from each other, and each number whole.
TEST_F(TextFitTest, StripTitlesAndNumbersKeepApartAtEveryWindowHeight)
{
    // The grey and the white strip titles in colours of their own, to tell them from the numbers.
    const std::string settings = MainSettings::PrepareSettingsFile(false);
    {
        std::ofstream ini(settings);
        ini << "[Plot]\r\nplotColorPg=" << 0xFF00FF << "\r\nplotColorPd=" << 0x0080FF << "\r\n";
    }
    w = std::make_unique<TSDIAppForm>(ProgramKind::Acquisition, QStringList{QStringLiteral("vantoria")});
    w->DrawTimer()->stop();
    w->show();
    const TColor colours[kStripCount] = {MainSettings::StripFor(kFlow, 0).colour,    MainSettings::StripFor(kVolume, 0).colour,
                                         MainSettings::StripFor(kPaw, 0).colour,     MainSettings::StripFor(kPes, 0).colour,
                                         MainSettings::StripFor(kPtransp, 0).colour, 0xFF00FF,
                                         0x0080FF,                                   MainSettings::StripFor(kCO2, 0).colour};
    constexpr int kShortTick = 5;
    std::vector<std::string> misfits;
    // The window at a height, laid out at once: the window itself need not be painted for its
    // strips' pictures.
    const auto check = [&](int height, const QString& how) {
        w->resize(1280, height);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        w->Strips().RedrawAxes();
        for (int s = 0; s < kStripCount; ++s) {
            TLinePlot* plot = w->Strips().Plot(StripIndex(s));
            const QImage& strip = w->Strips().Image(MainSettings::StripFor(StripIndex(s), 0).number)->Image();
            for (std::string& m : AxisTextMisfits(strip, QStringLiteral("%1height %2, %3").arg(how).arg(height).arg(plot->Title()),
                                                  plot->GetLeftMargin() - kShortTick, FromColorRef(colours[s]).rgb()))
                misfits.push_back(std::move(m));
        }
    };
    int heights = 0;
    for (int height = w->minimumHeight(); height <= 1440; ++height, ++heights)
        check(height, QString());
    // Zoomed far out, the numbers grow wider than the place the title leaves them.
    w->Strips().ForEachPlot([](TLinePlot& plot) { plot.SetGainIndex(69); });
    for (int height : {w->minimumHeight(), 550, 551, 800, 1080})
        check(height, QStringLiteral("zoomed out, "));
    std::filesystem::remove(settings);
    EXPECT_GT(heights, 1000);
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " misfits, the first of them:"
                                 << Lines(std::vector<std::string>(misfits.begin(), misfits.begin() + std::min<size_t>(misfits.size(), 40)));
}

// Every strip's six buttons at every height the main window can be given, at its least width and
// at its own, in both programs: each shows its whole glyph, none runs into another, all inside
// their panel, and the panels inside the window.
TEST_F(TextFitTest, StripButtonsShowTheirGlyphsAtEveryWindowHeight)
{
    std::vector<std::string> misfits;
    for (const ProgramKind kind : {ProgramKind::Acquisition, ProgramKind::Review}) {
        w = std::make_unique<TSDIAppForm>(kind, QStringList{QStringLiteral("vantoria")});
        w->DrawTimer()->stop();
        const int ownWidth = w->width();
        w->show();
        for (const int width : {w->minimumWidth(), ownWidth})
            for (int height = w->minimumHeight(); height <= 1080; ++height) {
                w->resize(width, height);
                // The panels' own layouts follow their new sizes.
                for (int i = 0; i < 3; ++i)
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                const QString where = QStringLiteral("%1, %2x%3")
                                          .arg(kind == ProgramKind::Review ? QStringLiteral("review") : QStringLiteral("acquisition"))
                                          .arg(width).arg(height);
                for (int n = 3; n <= 10; ++n) {
                    const QWidget* panel = w->Strips().RowAt(n).panel;
                    if (!panel->isVisible())
                        continue;
                    if (!w->rect().contains(QRect(panel->mapTo(w.get(), QPoint(0, 0)), panel->size())))
                        misfits.push_back((where + QStringLiteral(": the panel %1 leaves the window").arg(panel->objectName())).toStdString());
                    const QList<QToolButton*> buttons = panel->findChildren<QToolButton*>();
                    for (qsizetype i = 0; i < buttons.size(); ++i) {
                        const QToolButton* b = buttons[i];
                        const QFontMetrics m(b->font());
                        // The glyph's line and a pixel of the button's frame round it.
                        const QSize needed(m.horizontalAdvance(b->text()) + 2, m.height() + 2);
                        if (needed.width() > b->width() || needed.height() > b->height())
                            misfits.push_back(Misfit(b, b->text(), needed, b->size()) + " at " + where.toStdString());
                        if (!panel->rect().contains(b->geometry()))
                            misfits.push_back((where + QStringLiteral(": %1 leaves its panel").arg(b->objectName())).toStdString());
                        for (qsizetype j = 0; j < i; ++j)
                            if (b->geometry().intersects(buttons[j]->geometry()))
                                misfits.push_back((where + QStringLiteral(": %1 and %2 lie over each other")
                                                               .arg(b->objectName(), buttons[j]->objectName())).toStdString());
                    }
                }
            }
        w->Shutdown();
        w.reset();
    }
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " misfits, the first of them:"
                                 << Lines(std::vector<std::string>(misfits.begin(), misfits.begin() + std::min<size_t>(misfits.size(), 40)));
}

// A cursor on an event of a loaded study, and the cursors moved all round it: the texts of the
// cursors and of the events never print over each other.
TEST_F(TextFitTest, CursorTextsAndEventTextsKeepApart)
{
    const std::string events = *folder + "/events.vant";
    ASSERT_TRUE(RecordSimulatedStudy(events, 30, "Suction done", 8));
    // The cursor texts red, their lines blue, the volume curve green: told apart from the grey
    // event texts and from each other.
    const std::string settings = MainSettings::PrepareSettingsFile(true);
    {
        std::ofstream ini(settings);
        ini << "[Plot]\r\nplotColorCursor=" << 0x0000FF << "\r\nplotColorCursorPlace=" << 0xFF0000
            << "\r\nplotColorV=" << 0x00FF00 << "\r\n";
    }
    w = std::make_unique<TSDIAppForm>(ProgramKind::Review, QStringList{QStringLiteral("vantorecap")});
    w->DrawTimer()->stop();
    w->resize(1280, 800);
    w->show();
    w->Review()->askStudyFile = [&] { return QString::fromStdString(events); };
    w->ToolButton26Click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return w->Review()->IsStudyLoaded(); }));
    std::filesystem::remove(settings);
    w->DrawTimerTimer();
    TLinePlot& volume = *w->Strips().Plot(kVolume);
    const QImage& strip = w->Strips().Image(MainSettings::StripFor(kVolume, 0).number)->Image();
    const int left = volume.GetLeftMargin() + 1;
    const int bottom = volume.ZeroRow() - 2;
    const auto boxes = [&] {
        w->Strips().RedrawAll();
        return OverlayTextBoxes(strip, left, bottom);
    };
    const OverlayTexts alone = boxes();
    ASSERT_TRUE(alone.cursor.empty());
    const auto suction = std::find_if(alone.event.begin(), alone.event.end(), [](const QRect& r) { return r.width() > 60; });
    ASSERT_NE(suction, alone.event.end()) << "no event text on the Volume strip";
    const int at = suction->left();

    // Moves the cursor nearest to `from` to `to`, as a drag on the strips does. Through the grid:
    // a click would also select the breath under it, whose band the event texts' colour finder
    // takes for one of them.
    const auto drag = [&](int from, int to) {
        w->Strips().MouseDown(from, Qt::NoModifier);
        w->Strips().MouseMove(to, Qt::NoModifier);
        w->Strips().MouseUp();
    };
    std::vector<std::string> misfits;
    const auto check = [&](const QString& where) {
        const OverlayTexts now = boxes();
        if (now.cursor.empty())
            misfits.push_back((where + QStringLiteral(": no cursor text")).toStdString());
        for (const QRect& c : now.cursor)
            for (const QRect& e : now.event)
                if (c.intersects(e))
                    misfits.push_back(QStringLiteral("%1: the cursor text at %2 and the event text at %3 print over each other")
                                          .arg(where, Box(c), Box(e)).toStdString());
    };
    // Cursor A on the event, B far right; then A all round it; then B all round it, A far left.
    int a = at, b = strip.width() - 150;
    drag(a, a);
    drag(b, b);
    check(QStringLiteral("A on the event"));
    for (int x = at - 140; x <= at + 120; x += 3) {
        drag(a, x);
        a = x;
        check(QStringLiteral("A at %1 (event at %2)").arg(x).arg(at));
    }
    drag(a, left + 10);
    a = left + 10;
    for (int x = at - 140; x <= at + 120; x += 3) {
        drag(b, x);
        b = x;
        check(QStringLiteral("B at %1 (event at %2)").arg(x).arg(at));
    }
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " misfits, the first of them:"
                                 << Lines(std::vector<std::string>(misfits.begin(), misfits.begin() + std::min<size_t>(misfits.size(), 30)));
}

// The cursors at a strip's left edge, in its middle and at its right edge, alone and as a pair,
// at the window's own size and full screen: every text of theirs lies whole inside its strip,
// right of the y axis and its numbers, off the time axis, and apart from the other texts. A cursor
// scrolled past the window's end takes its texts out of view with it.
TEST_F(TextFitTest, CursorTextsLieWholeInsideTheirStrips)
{
    const QSize ownSize = OpenInReview(*study, InkCursorTexts());
    ASSERT_TRUE(w->Review()->IsStudyLoaded());
    // A finer time scale: the study runs past the right edge of the widest strip.
    w->ToolButton7Click();
    w->DrawTimerTimer();
    TStripGrid& strips = w->Strips();
    const auto place = [&](int a, int b) {
        strips.ClearCursors();
        for (int x : {a, b})
            if (x > 0)
                MouseDrag(strips.Image(MainSettings::StripFor(kFlow, 0).number), x, x);
        strips.RedrawAll();
    };
    // Columns from the strip's edges: 0 the first right of the axis, a negative one from the right.
    struct Case
    {
        int a, b; // 0 for none
    };
    const Case cases[] = {{1, 0},   {-1, 0},  {1, -1},  {2, 30},  {-30, -2}, {-100, -25}, {-25, -100},
                          {-60, -2}, {1, -60}, {-1, 1},  {-2, -45}, {4, 600},  {600, -1}};
    std::vector<std::string> misfits;
    for (const QSize size : {ownSize, QSize(1920, 1080)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        TLinePlot& any = *strips.Plot(kFlow);
        const int width = strips.Image(MainSettings::StripFor(kFlow, 0).number)->Image().width();
        const int left = any.GetLeftMargin() + 1;
        const auto column = [&](int c) { return c > 0 ? left + c : c < 0 ? width + c : 0; };
        std::vector<Case> all(std::begin(cases), std::end(cases));
        all.push_back({width / 2, 0});
        all.push_back({width / 2 - left, width / 2 - left + 40});
        for (const Case& c : all) {
            const int a = column(c.a), b = column(c.b);
            place(a, b);
            ASSERT_EQ(strips.Plot(kFlow)->CursorA().x, a);
            ASSERT_EQ(strips.Plot(kFlow)->CursorB().x, b > 0 ? b : -1);
            for (int s = 0; s < kStripCount; ++s) {
                TLinePlot& plot = *strips.Plot(StripIndex(s));
                if (!plot.IsVisible())
                    continue;
                const QImage& strip = strips.Image(MainSettings::StripFor(StripIndex(s), 0).number)->Image();
                const QRect inside(QPoint(plot.GetLeftMargin() + 1, 0), QPoint(strip.width() - 1, strip.height() - 1));
                const std::vector<QRect> texts = plot.DrawnCursorTextBoxes();
                const QString where = QStringLiteral("%1x%2, A at %3, B at %4, %5")
                                          .arg(size.width()).arg(size.height()).arg(a).arg(b).arg(plot.Title());
                if (texts.empty())
                    misfits.push_back((where + QStringLiteral(": no cursor text")).toStdString());
                for (size_t i = 0; i < texts.size(); ++i) {
                    const QRect& t = texts[i];
                    if (!inside.contains(t))
                        misfits.push_back(QStringLiteral("%1: the text at %2 passes the strip's edge or the y axis (%3)")
                                              .arg(where, Box(t), Box(inside)).toStdString());
                    if (t.intersects(plot.TimeAxisBand()))
                        misfits.push_back(QStringLiteral("%1: the text at %2 lies over the time axis (%3)")
                                              .arg(where, Box(t), Box(plot.TimeAxisBand())).toStdString());
                }
                TextsOverEachOther(misfits, texts, where);
                // The painted letters lie where the boxes say: none outside them, none over the
                // y axis or the time axis. The cursor lines, highlighted in a like colour, are left aside.
                QRect stray;
                int inked = 0;
                for (int y = 0; y < strip.height(); ++y)
                    for (int x = 0; x < strip.width(); ++x) {
                        if (std::abs(x - plot.CursorA().x) <= 3 || std::abs(x - plot.CursorB().x) <= 3 ||
                            !IsInk(strip.pixel(x, y)))
                            continue;
                        const QPoint at(x, y);
                        ++inked;
                        if (!inside.contains(at) || plot.TimeAxisBand().contains(at) ||
                            std::none_of(texts.begin(), texts.end(), [&](const QRect& t) { return t.contains(at); }))
                            stray |= QRect(at, QSize(1, 1));
                    }
                if (inked == 0)
                    misfits.push_back((where + QStringLiteral(": no cursor text painted")).toStdString());
                if (!stray.isNull())
                    misfits.push_back(QStringLiteral("%1: cursor text painted at %2, outside its boxes or over an axis")
                                          .arg(where, Box(stray)).toStdString());
            }
        }
        // Scrolled back until cursor B's sample lies past the window's end: its texts go out of view
        // with its line; A's stay.
        auto* scrollBar = w->findChild<QScrollBar*>(QStringLiteral("ReviewSrcollBar"));
        ASSERT_GT(scrollBar->maximum(), 1);
        scrollBar->setValue(1);
        QCoreApplication::processEvents();
        place(column(1), column(-2));
        TLinePlot& flow = *strips.Plot(kFlow);
        const size_t withBoth = flow.DrawnCursorTextBoxes().size();
        scrollBar->setValue(0);
        QCoreApplication::processEvents();
        strips.RedrawAll();
        ASSERT_GE(flow.CursorB().x, width);
        const size_t withA = flow.DrawnCursorTextBoxes().size();
        EXPECT_GT(withA, 0u);
        EXPECT_LT(withA, withBoth) << size.width() << "x" << size.height() << ": texts of cursor B, out of view, are drawn";
    }
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " misfits, the first of them:"
                                 << Lines(std::vector<std::string>(misfits.begin(), misfits.begin() + std::min<size_t>(misfits.size(), 40)));
}

// Cursors placed with the mouse at each strip's left edge, middle and right edge, alone and as
// pairs, on a pressure-support and a volume-control study, at the window's own size and full
// screen; the breath clicked on selected, none selected, and the one under the event texts
// selected and marked; drawn by the draw timer and by a full redraw; and after the Paw strip was
// zoomed and shifted with the wheel: nothing drawn in a strip crosses a cursor or event text.
// Every letter stands on the strip's background, no pixel of a curve, band or line in its box.
TEST_F(TextFitTest, NothingDrawnInAStripCrossesTheCursorAndEventTexts)
{
    constexpr QRgb kEventText = 0x969696;
    std::vector<std::string> misfits;
    for (const NamedPatient& patient : TriedPatients()) {
        const std::string file = *folder + "/" + patient.name + ".vant";
        ASSERT_TRUE(RecordSimulatedStudy(file, 60, "Suction done", 8, patient.params, 70.5f));
        const QSize ownSize = OpenInReview(file, InkCursorTexts());
        ASSERT_TRUE(w->Review()->IsStudyLoaded());
        TStripGrid& strips = w->Strips();
        StudyData& study = w->Core().Study();
        int32_t eventAt = -1;
        study.ForEachEvent([&](const StudyEvent& e) {
            if (eventAt < 0 && e.GetPosition() > 0)
                eventAt = e.GetPosition();
        });
        ASSERT_GE(eventAt, 0);
        const auto check = [&](const QString& how) {
            bool events = false;
            for (int s = 0; s < kStripCount; ++s) {
                TLinePlot& plot = *strips.Plot(StripIndex(s));
                TStripImage* image = strips.Image(MainSettings::StripFor(StripIndex(s), 0).number);
                if (!plot.IsVisible())
                    continue;
                const QImage strip = image->grab().toImage();
                const QString where = QStringLiteral("%1, %2, %3").arg(QString::fromLatin1(patient.name), how, plot.Title());
                const std::vector<QRect> cursorTexts = plot.DrawnCursorTextBoxes();
                const std::vector<QRect> eventTexts = plot.DrawnEventTextBoxes();
                std::vector<QRect> texts = cursorTexts;
                texts.insert(texts.end(), eventTexts.begin(), eventTexts.end());
                const int areaLeft = plot.GetLeftMargin() + 1;
                const std::vector<int> lines{plot.CursorA().x, plot.CursorB().x};
                CrossedTexts(misfits, strip, cursorTexts, 0xFF00FF, where, areaLeft, lines, texts);
                TextsOverEachOther(misfits, texts, where);
                events = events || !eventTexts.empty();
                CrossedTexts(misfits, strip, eventTexts, kEventText, where + QStringLiteral(" event"), areaLeft, lines, texts);
            }
            if (!events)
                misfits.push_back(QStringLiteral("%1, %2: no event text").arg(QString::fromLatin1(patient.name), how).toStdString());
        };
        const auto selectOnly = [&](TBreath* chosen) {
            for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext()) {
                b->SetSelected(b == chosen);
                b->SetMarked(b == chosen);
            }
        };
        for (const QSize size : {ownSize, QSize(1920, 1080)}) {
            w->resize(size);
            QCoreApplication::processEvents();
            w->DrawTimerTimer();
            TStripImage* flowImage = strips.Image(MainSettings::StripFor(kFlow, 0).number);
            const int width = flowImage->Image().width();
            const int left = strips.Plot(kFlow)->GetLeftMargin() + 1;
            const int middle = width / 2;
            struct Case
            {
                const char* what;
                int a, b; // columns, 0 for none
            };
            const Case cases[] = {{"left edge", left, 0},         {"middle", middle, 0},
                                  {"right edge", width - 1, 0},   {"left and right edges", left, width - 1},
                                  {"left edge and middle", left, middle}, {"middle and right edge", middle, width - 1},
                                  {"two near the middle", middle, middle + 30}};
            for (const Case& c : cases) {
                strips.ClearCursors();
                w->DrawTimerTimer();
                for (int x : {c.a, c.b})
                    if (x > 0)
                        MouseDrag(flowImage, x, x);
                ASSERT_EQ(strips.Plot(kFlow)->CursorA().x, c.a);
                const QString how = QStringLiteral("%1x%2, cursors at the %3").arg(size.width()).arg(size.height()).arg(QString::fromLatin1(c.what));
                w->DrawTimerTimer();
                check(how + QStringLiteral(", the clicked breath selected"));
                strips.RedrawAll();
                check(how + QStringLiteral(", redrawn"));
                selectOnly(nullptr);
                strips.RedrawAll();
                check(how + QStringLiteral(", no breath selected"));
                selectOnly(BreathAtSample(study.GetFirstBreath(), uint32_t(eventAt)));
                strips.RedrawAll();
                check(how + QStringLiteral(", the breath under the events selected and marked"));
            }
            // The wheel over the Paw strip: zoomed in with Ctrl, then shifted up and down.
            strips.ClearCursors();
            for (int x : {left, width - 1})
                MouseDrag(flowImage, x, x);
            TStripImage* paw = strips.Image(MainSettings::StripFor(kPaw, 0).number);
            QWindow* window = w->windowHandle();
            const QPoint over = paw->mapTo(w.get(), QPoint(middle, paw->height() / 2));
            QTest::mouseMove(window, over);
            // The strip picture leaves the wheel to the main window, which turns the strips under the
            // mouse; a wheel event sent to a widget goes no further than that widget.
            const auto wheel = [&](int notches, Qt::KeyboardModifiers modifiers) {
                for (int i = 0; i < std::abs(notches); ++i) {
                    QWheelEvent e(over, w->mapToGlobal(over), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                                  modifiers, Qt::NoScrollPhase, false);
                    QCoreApplication::sendEvent(w.get(), &e);
                }
                w->DrawTimerTimer();
            };
            const int gain = strips.Plot(kPaw)->GetGainIndex();
            wheel(2, Qt::ControlModifier);
            EXPECT_EQ(strips.Plot(kPaw)->GetGainIndex(), gain - 2) << "the wheel went past the Paw strip";
            const QString how = QStringLiteral("%1x%2, cursors at both edges, Paw").arg(size.width()).arg(size.height());
            check(how + QStringLiteral(" zoomed in"));
            for (int notches : {4, -9}) {
                wheel(notches, Qt::NoModifier);
                check(how + QStringLiteral(" shifted by %1").arg(notches));
            }
            // Shifted up until the time axis runs under the first line of texts, which then share
            // their lines with the ones below.
            wheel(strips.Plot(kPaw)->ZeroRow() - 16, Qt::NoModifier);
            check(how + QStringLiteral(" shifted up to the texts' first line"));
        }
        w->Shutdown();
        w.reset();
    }
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " misfits, the first of them:"
                                 << Lines(std::vector<std::string>(misfits.begin(), misfits.begin() + std::min<size_t>(misfits.size(), 40)));
}

// Auto in the review of the pressure-support study, at the window's own size and full screen:
// every strip's curve is drawn whole inside its strip, its highest and lowest points clear of the
// strip's edges, where they can be seen (a plateau on the top edge is not).
TEST_F(TextFitTest, AutoscaledCurvesShowTheirHighestAndLowestPoints)
{
    const std::string file = *folder + "/pressure support, auto.vant";
    ASSERT_TRUE(RecordSimulatedStudy(file, 60, "", -1, PressureSupportPatient()));
    const QSize ownSize = OpenInReview(file);
    ASSERT_TRUE(w->Review()->IsStudyLoaded());
    TStripGrid& strips = w->Strips();
    std::vector<std::string> misfits;
    int curves = 0;
    for (const QSize size : {ownSize, QSize(1920, 1080)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        w->DrawTimerTimer();
        w->ToolButton46Click();
        w->DrawTimerTimer();
        for (int s = 0; s < kStripCount; ++s) {
            TLinePlot& plot = *strips.Plot(StripIndex(s));
            const QImage strip = strips.Image(MainSettings::StripFor(StripIndex(s), 0).number)->grab().toImage();
            const QRgb colour = FromColorRef(MainSettings::StripFor(StripIndex(s), 0).colour).rgb();
            // The curve's own pixels, not its antialiased edges, off the time axis (grey like some
            // curves) and right of the y axis.
            const QRect axis = plot.TimeAxisBand();
            int top = strip.height(), bottom = -1;
            for (int y = 0; y < strip.height(); ++y)
                for (int x = plot.GetLeftMargin() + 2; x < strip.width(); ++x)
                    if (!axis.contains(x, y) && ShadeOf(strip.pixel(x, y), colour) >= 0.7) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            if (bottom < 0)
                continue; // a flat curve along the time axis
            ++curves;
            // A few rows clear: the pen of 1 pixel and its antialiased edge.
            if (top < 2 || bottom > strip.height() - 3)
                misfits.push_back(QStringLiteral("%1x%2, %3: the curve spans the rows %4..%5 of 0..%6")
                                      .arg(size.width()).arg(size.height()).arg(plot.Title())
                                      .arg(top).arg(bottom).arg(strip.height() - 1).toStdString());
        }
    }
    EXPECT_GE(curves, 12);
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " misfits:" << Lines(misfits);
}

// A patient breathing on its own, with the effort and compliance that give its breaths' volume.
SyntheticLungParams SpontaneousPatient(double muscle, double compliance, double rate)
{
    SyntheticLungParams p;
    p.mode = SyntheticLungParams::Mode::Spontaneous;
    p.muscleAmplitude = muscle;
    p.compliance = compliance;
    p.chestWallCompliance = 2.5 * compliance;
    p.rate = rate;
    p.expiratoryValveResistance = 30;
    return p;
}

// The third breath of the patient, of about `volume` ml, handed to the work-of-breathing engine
// as the breath dispatch hands it.
void LoadCampbellBreath(CampbellAnalysis& engine, const SyntheticLungParams& p, double volume)
{
    SyntheticLung lung(p);
    BreathChannels ch;
    for (const LungSample& s : lung.Generate(4 * 60 / p.rate))
        ch.Add(s.flow, s.pes, s.volume, s.paw);
    const LungBreathTruth& b = lung.Breaths().at(2);
    ASSERT_NEAR(b.vti, volume, 0.05 * volume);
    engine.SetPressureScale(int(lung.PressureScale()));
    const uint32_t n = ch.Count(), a = b.start + 1;
    const int peepi = std::max(ch.pes.GetBack(n - b.effortStart - 1) - ch.pes.GetBack(n - a), 0);
    engine.LoadBreath(n - a, n - b.end - 1, n - ch.EndOfInspiration(a), &ch.pes, &ch.volume, lung.LungCompliance(),
                      peepi);
}

// The work-of-breathing window with breaths of 500 and 1,500 ml, at its own size and full screen:
// its result texts read wherever they stand, on their own ground.
TEST_F(TextFitTest, CampbellResultsReadOverTheirDiagram)
{
    struct Case
    {
        double muscle, compliance, rate, volume; // cmH2O, ml/cmH2O, per minute, ml
    };
    for (const Case& c : {Case{21.2, 50, 20, 500}, Case{31.8, 100, 10, 1500}}) {
        CampbellAnalysis engine([] { return 1.0; });
        TFormCampbell form(nullptr, engine, [](int16_t) {});
        form.show();
        LoadCampbellBreath(engine, SpontaneousPatient(c.muscle, c.compliance, c.rate), c.volume);
        form.RefreshIfPending();
        for (const QSize size : {form.size(), QSize(1900, 1040), QSize(1920, 1080)}) {
            form.resize(size);
            QCoreApplication::processEvents();
            const std::vector<std::string> misfits = LabelInkMisfits(&form);
            EXPECT_TRUE(misfits.empty()) << c.volume << " ml at " << size.width() << "x" << size.height() << ": "
                                         << misfits.size() << " texts do not read:" << Lines(misfits);
        }
    }
}

// The work-of-breathing window with breaths of 500, 1,200 and 1,400 ml, the last of the patient on
// pressure support breathing with effort, at its least size and a larger one, with and without
// "WOB Minute": no letter of a result group stands on a pixel of the diagram or its axis numbers.
TEST_F(TextFitTest, CampbellResultsLeaveTheDiagramFree)
{
    struct Case
    {
        const char* name;
        SyntheticLungParams patient;
        double volume; // ml
    };
    const Case cases[] = {{"500 ml", SpontaneousPatient(21.2, 50, 20), 500},
                          {"1,200 ml", SpontaneousPatient(25.4, 100, 10), 1200},
                          {"1,400 ml on pressure support", PressureSupportPatient(), 1400}};
    // The six groups: name, value and unit.
    const char* const results[] = {"Label6", "Label8",  "Label21", "Label9",  "Label10", "Label13",
                                   "Label11", "Label12", "Label17", "Label3",  "Label4",  "Label14",
                                   "Label2",  "Label5",  "Label15", "Label55", "Label56", "Label16"};
    std::vector<std::string> misfits;
    for (const Case& c : cases) {
        CampbellAnalysis engine([] { return 15.0; });
        TFormCampbell form(nullptr, engine, [](int16_t) {});
        form.show();
        LoadCampbellBreath(engine, c.patient, c.volume);
        form.RefreshIfPending();
        auto* perMinute = Child<QCheckBox>(&form, "RRCheck");
        for (const QSize size : {QSize(850, 560), QSize(1350, 940)}) {
            for (const bool minute : {false, true}) {
                form.resize(size);
                perMinute->setChecked(minute);
                form.RRCheckClick();
                QCoreApplication::processEvents();
                form.RefreshIfPending();
                ASSERT_EQ(form.size(), size);
                // The diagram as drawn, under the labels: black wherever nothing of it is.
                const QImage& diagram = form.Picture();
                for (const char* name : results) {
                    auto* label = Child<QLabel>(&form, name);
                    const QRect ink = InkBox(RenderLabel(label, Qt::transparent));
                    if (ink.isNull())
                        continue;
                    // The letters and the pixel of antialiased edge round them.
                    const QRect letters = ink.translated(label->pos()).adjusted(-1, -1, 1, 1) & diagram.rect();
                    int drawn = 0;
                    for (int y = letters.top(); y <= letters.bottom(); ++y)
                        for (int x = letters.left(); x <= letters.right(); ++x)
                            drawn += (diagram.pixel(x, y) & 0xFFFFFF) != 0;
                    if (drawn > 0)
                        misfits.push_back(QStringLiteral("%1 at %2x%3%4: \"%5\" (%6) at %7 stands on %8 pixels of the diagram")
                                              .arg(QString::fromLatin1(c.name)).arg(size.width()).arg(size.height())
                                              .arg(minute ? QStringLiteral(", WOB Minute") : QString(), label->text(),
                                                   QString::fromLatin1(name), Box(letters))
                                              .arg(drawn).toStdString());
                }
            }
        }
    }
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " misfits:" << Lines(misfits);
}

// The numbers of a vertical axis whose right edge is at column `numbersEnd` of a picture, in the
// axis grey: clearly apart, half a number's height of clear rows at least between any two.
std::vector<std::string> TouchingAxisNumbers(const QImage& picture, int numbersEnd, QRgb grey, int digitsHeight,
                                             const QString& where)
{
    std::vector<std::vector<bool>> marked(size_t(picture.height()), std::vector<bool>(size_t(numbersEnd), false));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < numbersEnd; ++x)
            marked[size_t(y)][size_t(x)] = ShadeOf(picture.pixel(x, y), grey) >= 0.3;
    std::vector<QRect> numbers = TextBoxes(marked);
    std::sort(numbers.begin(), numbers.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    std::vector<std::string> misfits;
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Two numbers that touch make one box of both.
        if (numbers[i].height() > digitsHeight + 1)
            misfits.push_back(QStringLiteral("%1: numbers touch at %2").arg(where, Box(numbers[i])).toStdString());
        if (i > 0 && numbers[i].top() - numbers[i - 1].bottom() - 1 < (digitsHeight + 1) / 2 &&
            numbers[i].left() <= numbers[i - 1].right())
            misfits.push_back(QStringLiteral("%1: the numbers at %2 and %3 stand too close together")
                                  .arg(where, Box(numbers[i - 1]), Box(numbers[i])).toStdString());
    }
    return misfits;
}

// The pressure-time-product window with a breath of the pressure-support and the volume-control
// patient, at its own size and a larger one: its texts read over the curves and markers (each on a
// ground of its own), and the numbers of its flow and pressure axes keep apart.
TEST_F(TextFitTest, PtpTextsReadOverTheCurvesAndItsNumbersKeepApart)
{
    std::vector<std::string> misfits;
    for (const NamedPatient& c : TriedPatients()) {
        SyntheticLung lung(c.params);
        BreathChannels ch;
        for (const LungSample& s : lung.Generate(4 * 60 / c.params.rate))
            ch.Add(s.flow, s.pes, s.volume, s.paw);
        PtpAnalysis engine([] { return 15.0; });
        engine.SetFlowScale(int(lung.FlowScale()));
        engine.SetPressureScale(int(lung.PressureScale()));
        TFormPtp form(nullptr, engine, [](int16_t) {});
        form.show();
        const LungBreathTruth& b = lung.Breaths().at(2);
        engine.LoadBreath(b.start, b.start, ch.EndOfInspiration(b.start), &ch.flow, &ch.pes, &ch.volume, &ch.paw,
                          lung.LungCompliance(), ch.Count());
        for (const QSize size : {form.size(), QSize(1350, 940)}) {
            form.resize(size);
            QCoreApplication::processEvents();
            form.RefreshIfPending();
            form.Redraw();
            const QString where = QStringLiteral("%1 at %2x%3").arg(QString::fromLatin1(c.name)).arg(size.width()).arg(size.height());
            for (std::string& m : LabelInkMisfits(&form))
                misfits.push_back(where.toStdString() + ": " + m);
            const int fontHeight = form.height() <= 550 ? form.height() / 35 : 15;
            const int digits =
                QFontMetrics(LineHeightFont("Arial", fontHeight)).tightBoundingRect(QStringLiteral("0123456789")).height();
            // The numbers end 3 pixels left of the axis at column 50.
            for (std::string& m : TouchingAxisNumbers(form.Picture(), 47, 0x464646, digits, where))
                misfits.push_back(std::move(m));
        }
    }
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " misfits:" << Lines(misfits);
}

// The loops window at its own size and full screen: in each of its three pictures every axis
// number lies whole inside the picture, and the title covers none of them and no tick.
TEST_F(TextFitTest, LoopAxisNumbersLieWholeAndClearOfTheTitles)
{
    const std::string settings = MainSettings::PrepareSettingsFile(false);
    LoopsAnalysis loops{TIniFile(settings)};
    TFormLoops form(nullptr, loops);
    const QSize ownSize = form.size();
    form.show();
    const char* const images[LoopsAnalysis::kPlotCount] = {"Image6", "Image7", "Image8"};
    std::vector<std::string> misfits;
    int numbers = 0;
    for (const QSize size : {ownSize, QSize(1920, 1080)}) {
        form.resize(size);
        QCoreApplication::processEvents();
        form.RedrawAll();
        for (int plot = 0; plot < LoopsAnalysis::kPlotCount; ++plot) {
            const QImage picture = Child<QLabel>(&form, images[plot])->pixmap().toImage();
            ASSERT_FALSE(picture.isNull());
            const LoopsAnalysis::Looks& looks = loops.PlotLooks(LoopsAnalysis::Plot(plot));
            const LoopPixel o = loops.Geometry(LoopsAnalysis::Plot(plot)).Origin(picture.width(), picture.height());
            const QRgb grey = FromColorRef(looks.axisColour).rgb(), titleColour = FromColorRef(looks.colour).rgb();
            // The numbers in the axis grey, the axes' lines and ticks left aside; the title in its colour.
            std::vector<std::vector<bool>> grid(size_t(picture.height()), std::vector<bool>(size_t(picture.width()), false));
            QRect title;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb p = picture.pixel(x, y);
                    const bool ofTitle = ShadeOf(p, titleColour) >= 0.3;
                    if (ofTitle)
                        title |= QRect(x, y, 1, 1);
                    const bool onAxis = std::abs(x - o.x) <= 5 || (y >= o.y - 2 && y <= o.y + 5);
                    // The numbers' own pixels: faint edges of the title's letters are greys too.
                    grid[size_t(y)][size_t(x)] = !onAxis && !ofTitle && ShadeOf(p, grey) >= 0.6;
                }
            const QString where = QStringLiteral("%1x%2, %3").arg(size.width()).arg(size.height())
                                      .arg(QString::fromStdString(looks.title).trimmed());
            if (title.isNull())
                misfits.push_back((where + QStringLiteral(": no title")).toStdString());
            // No tick touches the title's letters: the axes' own pixels, drawn in the axis grey itself.
            int touching = 0;
            const QRect nearTitle = title.adjusted(-1, -1, 1, 1) & picture.rect();
            for (int y = nearTitle.top(); y <= nearTitle.bottom(); ++y)
                for (int x = nearTitle.left(); x <= nearTitle.right(); ++x)
                    touching += ShadeOf(picture.pixel(x, y), grey) >= 0.9;
            if (touching > 0)
                misfits.push_back(QStringLiteral("%1: %2 pixels of the axes touch the title at %3").arg(where).arg(touching)
                                      .arg(Box(title)).toStdString());
            for (const QRect& n : TextBoxes(grid)) {
                ++numbers;
                if (n.left() == 0 || n.top() == 0 || n.right() == picture.width() - 1 || n.bottom() == picture.height() - 1)
                    misfits.push_back(QStringLiteral("%1: the number at %2 is cut by the picture's edge").arg(where, Box(n)).toStdString());
                if (n.intersects(title.adjusted(-1, -1, 1, 1)))
                    misfits.push_back(QStringLiteral("%1: the title at %2 covers the number at %3").arg(where, Box(title), Box(n)).toStdString());
            }
        }
    }
    std::filesystem::remove(settings);
    EXPECT_GT(numbers, 30);
    EXPECT_TRUE(misfits.empty()) << misfits.size() << " misfits:" << Lines(misfits);
}
} // namespace

namespace {

// The analysis pictures' axis numbers are sized by their line: a font height of 15 gives a line
// of 15 pixels, not letters of 15 pixels on a line of 17.
TEST(LineHeightFont, ItsLineIsTheHeightAsked)
{
    QtTestApplication();
    for (int height : {8, 10, 12, 14, 15, 20, 40}) {
        const QFontMetrics m(LineHeightFont("Arial", height));
        EXPECT_NEAR(m.ascent() + m.descent(), height, 1) << height;
    }
}

} // namespace
