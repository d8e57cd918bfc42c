// The analysis windows' texts clear of their pictures: the work-of-breathing results off the
// diagram, the pressure-time products' texts and axis numbers, the loops' axis numbers and titles.
#include "tests/app/TextFitProbes.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

#include "analysis/LoopsAnalysis.h"
#include "analysis/qt/TFormCampbell.h"
#include "analysis/qt/TFormLoops.h"
#include "analysis/qt/TFormPtp.h"
#include "gui/ColorRef.h"
#include "gui/WidgetStyle.h"
#include "platform/IniFile.h"
#include "tests/fixtures/BreathChannels.h"

namespace {

using namespace textfit;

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
// The volume axis stands at zero pressure, and a breath with effort is drawn left of it, where its
// numbers stand: no pixel of a work area, the loop or a guide line lies inside a number's box.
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
                ASSERT_GE(form.VolumeNumberBoxes().size(), 6u) << c.name;
                for (const QRect& box : form.VolumeNumberBoxes()) {
                    int coloured = 0;
                    for (int y = box.top(); y <= box.bottom(); ++y)
                        for (int x = box.left(); x <= box.right(); ++x) {
                            const QRgb p = diagram.pixel(x, y);
                            coloured += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);
                        }
                    if (coloured > 0)
                        misfits.push_back(QStringLiteral("%1 at %2x%3: the volume number at %4 has %5 pixels of the breath")
                                              .arg(QString::fromLatin1(c.name)).arg(size.width()).arg(size.height())
                                              .arg(Box(box)).arg(coloured).toStdString());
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
