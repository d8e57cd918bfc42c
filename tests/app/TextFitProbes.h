#pragma once
// What the text-fit tests share: probes of what the windows paint, pixel by pixel, the patients the
// programs were tried with, and the fixture that records a study for the review program.

// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tests/fixtures/StudyRecorder.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QTimer>
#include <QString>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/MainSettings.h"
#include "app/SDIAppForm.h"
#include "gui/ProgramFonts.h"
#include "gui/WidgetStyle.h"
#include "review/qt/ReviewBehaviour.h"
#include "tests/app/QtTestApplication.h"
#include "tools/sim/SyntheticLung.h"

namespace textfit {

// The label's text in a colour no window uses, so that its ink tells apart from anything else.
constexpr QRgb kInkColour = qRgb(255, 0, 255);
inline bool IsInk(QRgb p) { return qAlpha(p) > 0 && qRed(p) > 2 * qGreen(p) + 8 && qBlue(p) > 2 * qGreen(p) + 8; }

// The label painted in the ink colour onto a picture filled with `ground`, `grow` pixels larger each
// way; with `text` set, that text instead of the label's.
QImage RenderLabel(QLabel* label, QColor ground, int grow = 0, const QString* text = nullptr);
QString Box(const QRect& r);
// The box of the ink-coloured pixels of a picture.
QRect InkBox(const QImage& picture);
bool IsTextLabel(const QLabel* label);
bool IsPicture(const QWidget* w);
// Every text label of a shown window that is cut, runs into another or stands over a picture
// without a ground of its own.
std::vector<std::string> LabelInkMisfits(QWidget* window);
// The boxes of the separate texts among the marked pixels, runs at most `gap` columns apart joined.
std::vector<QRect> TextBoxes(const std::vector<std::vector<bool>>& marked, int gap = 3);
// How much of `colour` a pixel on the strips' black ground holds: 0 black, 1 the colour, -1 none.
double ShadeOf(QRgb p, QRgb colour);
bool IsShadeOf(QRgb p, QRgb colour);
// One misfit a line, for a test's message.
std::string Lines(const std::vector<std::string>& lines);

// The patients the programs were tried with.
SyntheticLungParams PressureSupportPatient();
struct NamedPatient
{
    const char* name;
    SyntheticLungParams params;
};
const std::vector<NamedPatient>& TriedPatients();

} // namespace textfit

// A study recorded once for the review program's tests, and the faces the windows were laid out for.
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

