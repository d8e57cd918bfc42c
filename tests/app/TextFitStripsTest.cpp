// The cursor and event texts over the review program's strips, and the strips' autoscale: every
// value, sign and unit read off a curve stands whole on its own ground, and every curve inside its strip.
#include "tests/app/TextFitProbes.h"

#include "model/StudyData.h"
#include "model/StudyEvent.h"
#include "model/TBreath.h"

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/StripGrid.h"
#include "app/TLinePlot.h"
#include "app/plot/PlotBreathBands.h"
#include "gui/ColorRef.h"
#include "gui/TStripImage.h"

namespace {

using namespace textfit;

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

} // namespace
