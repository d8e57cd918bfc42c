// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tests/fixtures/LungStudyFile.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/ParametersTextFile.h"
#include "app/SDIAppForm.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "review/qt/ReviewBehaviour.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/FileContents.h"

namespace {

constexpr uint64_t kSamplesPerHour = 256 * 3600;
constexpr int kComparedBreaths = 60;

// The rows of the parameters file for the first breaths of a study opened in the review program.
std::string FirstRows(const std::string& study, const std::string& rows)
{
    TSDIAppForm w(ProgramKind::Review, QStringList{QStringLiteral("vantorecap")});
    w.DrawTimer()->stop();
    w.Review()->askStudyFile = [&] { return QString::fromStdString(study); };
    w.ToolButton26Click();
    // Hours of samples: a sanitizer build takes minutes.
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.Review()->IsStudyLoaded(); }, std::chrono::minutes(10)));
    // The first breaths marked, exported as Export Data does, on the export's workers.
    int n = 0;
    for (TBreath* b = w.Study()->GetFirstBreath(); b && b->GetNext() && n < kComparedBreaths; b = b->GetNext(), ++n)
        b->SetMarked(true);
    EXPECT_EQ(w.Core().ParametersFile()->WriteParametersFile(rows, w.Core().PressureScale(), w.Core().Co2Unit()),
              ParametersTextFile::Outcome::Written);
    w.Shutdown();
    EXPECT_EQ(n, kComparedBreaths);
    return FileContents(rows);
}

} // namespace

// A study longer than the acquisition program keeps (3.5 hours) is held whole by the review
// program: its first breaths have the values they have in a short study of the same lung.
TEST(LongStudy, TheFirstBreathsOfALongStudyAreThoseOfAShortOne)
{
    QtTestApplication();
    const std::string folder = ::testing::TempDir() + "vant_long_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteLungStudyFile(folder + "/short.vant", kSamplesPerHour / 6));
    ASSERT_TRUE(WriteLungStudyFile(folder + "/long.vant", kSamplesPerHour * 7 / 2));
    const std::string shortRows = FirstRows(folder + "/short.vant", folder + "/short.txt");
    const std::string longRows = FirstRows(folder + "/long.vant", folder + "/long.txt");
    std::filesystem::remove_all(folder);
    ASSERT_GT(shortRows.size(), 1000u);
    EXPECT_EQ(longRows, shortRows);
}
