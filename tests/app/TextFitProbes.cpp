#include "tests/app/TextFitProbes.h"

#include <QPalette>
#include <algorithm>
#include <cmath>

namespace textfit {

// ---- what a label paints, pixel by pixel ----


// The label painted in the ink colour onto a picture filled with `ground`, `grow` pixels larger each
// way than the label while its text stays where it is: ink outside the label's own rectangle is
// text the label cuts. With `text` set, that text instead of the label's.
QImage RenderLabel(QLabel* label, QColor ground, int grow, const QString* text)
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
std::vector<QRect> TextBoxes(const std::vector<std::vector<bool>>& marked, int gap)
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

const std::vector<NamedPatient>& TriedPatients()
{
    static const std::vector<NamedPatient> patients{{"pressure support", PressureSupportPatient()}, {"volume control", {}}};
    return patients;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += "\n  " + l;
    return all;
}

} // namespace textfit

std::string* TextFitTest::folder = nullptr;
std::string* TextFitTest::study = nullptr;
