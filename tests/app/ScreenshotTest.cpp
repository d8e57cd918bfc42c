/*
 * Checks ProposedScreenshotName against a table of window sources and program modes, all built
 * from one fixed context. It also drives TScreenshots::SaveBitmapWithPrompt through test doubles
 * for its file dialog, overwrite prompt and error display. The doubles record the names the dialog
 * offered, count the prompts and collect the errors, while a queue supplies the dialog's answers.
 * Every file is written into a temporary directory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <deque>

#include "app/ScreenshotName.h"
#include "app/Screenshots.h"
#include "tests/app/QtTestApplication.h"

namespace {

struct NameCase
{
    ScreenshotSource source;
    bool review;
    const char* expected;
};

class ProposedNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(ProposedNames, FollowTheWindowAndTheProgram)
{
    ScreenshotContext c;
    c.patientName = "Ann";
    c.studyTimestamp = "26_12_15-10_20_30";
    c.commandLine = "/data/studies/lung.vant";
    // 23240 samples at 256 per second is about 90.78 s, which the non-review names show as 91. The
    // review names use the 12 s window start or breath 7 instead.
    c.sampleCount = 256 * 90 + 200; // 90.8 s
    c.windowStartSeconds = 12;
    c.shownBreathNumber = 7;
    EXPECT_EQ(ProposedScreenshotName(GetParam().source, GetParam().review, c), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProposedNames,
    ::testing::Values(NameCase{ScreenshotSource::MainWindow, false, "Ann__26_12_15-10_20_30__91s"},
                      NameCase{ScreenshotSource::MainWindow, true, "lung.vant__26_12_15-10_20_30__12s"},
                      NameCase{ScreenshotSource::Campbell, false, "lung.vant__CAMPBELL_91"},
                      NameCase{ScreenshotSource::Campbell, true, "lung.vant__CAMPBELL_BREATH_7"},
                      NameCase{ScreenshotSource::Capnography, true, "lung.vant__CAMPBELL_BREATH_7"},
                      NameCase{ScreenshotSource::Occlusion, false, "Ann__OCCLUSION_screenshot__91s"},
                      NameCase{ScreenshotSource::Occlusion, true, "lung.vant__OCCLUSION_screenshot__12s"},
                      NameCase{ScreenshotSource::LongPause, false, "Ann__CRF_screenshot__91s"},
                      NameCase{ScreenshotSource::LongPause, true, "__CRF_screenshot__12s"},
                      NameCase{ScreenshotSource::Ptp, false, "lung.vant__PTP_91"},
                      NameCase{ScreenshotSource::Ptp, true, "lung.vant__PTP_BREATH_7"},
                      NameCase{ScreenshotSource::StressIndex, false, "lung.vant__STRESS_INDEX_91"},
                      NameCase{ScreenshotSource::StressIndex, true, "lung.vant__STRESS_INDEX_BREATH_7"}));

TEST(ProposedNames, BeforeAnyStudyTheMainWindowHasTwoEmptyPieces)
{
    // A default context has an empty patient name and timestamp and zero samples, which leaves
    // only the separators and "0s".
    EXPECT_EQ(ProposedScreenshotName(ScreenshotSource::MainWindow, false, {}), "____0s");
    ScreenshotContext none;
    none.commandLine = "x.txt";
    EXPECT_EQ(ProposedScreenshotName(ScreenshotSource::Ptp, true, none), "x.txt__PTP_BREATH_0");
}

class SaveRoutine : public ::testing::Test
{
protected:
    SaveRoutine() : screenshots(nullptr, false, [] { return ScreenshotContext{}; })
    {
        QtTestApplication();
        // Returns the queued answers in order, then an empty string, which the save routine treats
        // as Cancel in the dialog.
        screenshots.askFileName = [this](const QString& proposed) {
            offered.push_back(proposed);
            if (answers.empty())
                return QString();
            const QString a = answers.front();
            answers.pop_front();
            return a;
        };
        // Counts the prompts and answers with whatever `overwrite` holds at that moment.
        screenshots.confirmOverwrite = [this] {
            ++prompts;
            return overwrite;
        };
        screenshots.showError = [this](const QString& text) { errors.push_back(text); };
        picture = QImage(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    TScreenshots screenshots;
    QImage picture;
    std::deque<QString> answers;
    std::vector<QString> offered, errors;
    int prompts = 0;
    bool overwrite = false;
};

TEST_F(SaveRoutine, SavesABitmapOfThePictureWithTheExtensionAppended)
{
    answers = {Path("shot.bmp")};
    EXPECT_TRUE(screenshots.SaveBitmapWithPrompt(picture, QStringLiteral("proposed")));
    EXPECT_EQ(offered, std::vector<QString>{QStringLiteral("proposed")});
    // ".bmp" is appended even when the answer already ends in ".bmp".
    const QString saved = Path("shot.bmp.bmp");
    ASSERT_TRUE(QFile::exists(saved));
    QImageReader reader(saved);
    // The reader checks the format from the file's content, so a mere name is not enough to pass.
    EXPECT_EQ(reader.format(), "bmp");
    const QImage back = reader.read();
    EXPECT_EQ(back.size(), picture.size());
    EXPECT_EQ(back.pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(SaveRoutine, CancelInThePromptAsksAgainAndCancelInTheDialogSavesNothing)
{
    // An empty a.bmp makes the answer "a" collide once the extension is added.
    QFile(Path("a.bmp")).open(QIODevice::WriteOnly);
    answers = {Path("a")}; // then Cancel
    // The answer "a" hits a.bmp and the prompt is declined, so the dialog reopens with "a". The
    // queue is then empty, so it cancels and nothing is saved.
    EXPECT_FALSE(screenshots.SaveBitmapWithPrompt(picture, QStringLiteral("p")));
    EXPECT_EQ(prompts, 1);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1], Path("a")) << "the dialog opens again with the last name";
    EXPECT_EQ(QFileInfo(Path("a.bmp")).size(), 0) << "the existing file is left alone";

    overwrite = true;
    answers = {Path("a")};
    EXPECT_TRUE(screenshots.SaveBitmapWithPrompt(picture, QStringLiteral("p")));
    EXPECT_GT(QFileInfo(Path("a.bmp")).size(), 0);
}

TEST_F(SaveRoutine, AFailedSaveIsReported)
{
    // The "gone" subfolder does not exist, so writing fails and one error is shown.
    answers = {Path("gone/shot")};
    EXPECT_FALSE(screenshots.SaveBitmapWithPrompt(picture, QStringLiteral("p")));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QString::fromLatin1(TScreenshots::kSaveFailed))) << errors[0].toStdString();
}

} // namespace
