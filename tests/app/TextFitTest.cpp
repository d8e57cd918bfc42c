// Every text of both programs' windows fits its place, at every size the main window can take.
#include "tests/app/TextFitProbes.h"

#include "acquisition/Capnograph.h"
#include "acquisition/MonitorLink.h"
#include "acquisition/MonitorParser.h"
#include "model/TBreath.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "analysis/qt/TFormVolumetricCapnography.h"
#include "app/AnalysisWindows.h"
#include "app/StatusPanels.h"
#include "app/StripGrid.h"
#include "app/TAboutBox.h"
#include "app/TLinePlot.h"
#include "gui/ColorRef.h"
#include "gui/TStripImage.h"
#include "gui/WidgetStyle.h"
#include "review/BreathParameterList.h"

namespace {

using namespace textfit;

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
