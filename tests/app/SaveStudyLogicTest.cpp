/*
 * Tests SaveStudyLogic against a fresh temporary tree per test that holds a "docs" folder, a
 * "studies" folder and a settings file. Each logic is built with a callback that records every
 * weight it hands over. The tests cover where the folder comes from and when it is stored, the
 * weight that must round above zero, the folder check that only runs when saving, Cancel, the
 * review program, and how number-box text is parsed.
 */
#include "app/SaveStudyLogic.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {

class SaveStudyLogicTest : public ::testing::Test
{
protected:
    SaveStudyLogicTest()
    {
        // The process id and the test name keep the folders of parallel runs and of different
        // tests apart.
        root = fs::temp_directory_path() / ("savestudy-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything an earlier run with the same process id and test name left behind.
        fs::remove_all(root);
        fs::create_directories(root / "docs");
        fs::create_directories(root / "studies");
        settingsFile = (root / "settings.ini").string();
    }
    ~SaveStudyLogicTest() override { fs::remove_all(root); }

    // Each call builds a fresh instance over the same settings file, so a test makes a second
    // instance to see what an earlier one stored.
    SaveStudyLogic Make(bool review = false)
    {
        return SaveStudyLogic(settingsFile, (root / "docs").string(), review,
                              [this](float kg) { handed.push_back(kg); });
    }
    // Types a weight into the number box as the dialog does.
    static void Type(SaveStudyLogic& logic, const char* text)
    {
        // Text that does not parse, such as "" or ".", reaches the logic as an empty optional.
        logic.IbwNumberBoxChangeValue(SaveStudyLogic::ParseNumberBoxText(text));
    }

    fs::path root;
    std::string settingsFile;
    // Weights the logic handed to the callback, in order.
    std::vector<float> handed;
};

} // namespace

TEST_F(SaveStudyLogicTest, FolderComesFromTheSettingsWithDocumentsAsDefault)
{
    EXPECT_EQ(Make().FolderPath(), (root / "docs").string());
    TIniFile(settingsFile).WriteString("General", "savePath", (root / "studies").string());
    EXPECT_EQ(Make().FolderPath(), (root / "studies").string());
}

TEST_F(SaveStudyLogicTest, AChosenFolderIsStoredAtOnceEvenWhenCancelled)
{
    SaveStudyLogic logic = Make();
    logic.FolderChosen((root / "studies").string());
    logic.Cancel();
    // The key is read back in a different letter case from the one written, so the test also
    // expects the ini lookup to ignore case.
    EXPECT_EQ(TIniFile(settingsFile).ReadString("general", "SAVEPATH", ""), (root / "studies").string());
    EXPECT_EQ(logic.FolderPath(), (root / "studies").string());
}

TEST_F(SaveStudyLogicTest, WeightMustRoundAboveZero)
{
    struct Case
    {
        const char* text;
        bool accepted;
        float rounded;
    };
    // The table expects halves to round to even: "2.5" gives 2 and "3.5" gives 4, and "0.5" rounds
    // to 0 and is refused.
    const Case cases[] = {
        {"0.4", false, 0.0f}, {"0.5", false, 0.0f}, {"0.6", true, 1.0f},  {"70.25", true, 70.0f},
        {"2.5", true, 2.0f},  {"3.5", true, 4.0f},  {"", false, 0.0f},    {".", false, 0.0f},
    };
    for (const Case& c : cases) {
        handed.clear();
        SaveStudyLogic logic = Make();
        Type(logic, c.text);
        EXPECT_EQ(logic.IdealBodyWeight(), c.rounded) << c.text;
        // Ok receives the unrounded box value, with 0 for text that does not parse.
        const float boxValue = SaveStudyLogic::ParseNumberBoxText(c.text).value_or(0.0f);
        const auto result = logic.Ok(false, boxValue);
        EXPECT_EQ(result == SaveStudyLogic::OkResult::Accepted, c.accepted) << c.text;
        EXPECT_EQ(logic.Confirmed(), c.accepted) << c.text;
        if (c.accepted) {
            // The box's value is handed over with its decimals, once.
            ASSERT_EQ(handed.size(), 1u) << c.text;
            // For "70.25" the callback gets 70.25, not the rounded 70.
            EXPECT_EQ(handed[0], boxValue) << c.text;
        } else {
            EXPECT_EQ(result, SaveStudyLogic::OkResult::WeightNotPositive) << c.text;
            EXPECT_TRUE(handed.empty()) << c.text;
        }
    }
}

TEST_F(SaveStudyLogicTest, FolderIsTestedOnlyWhenSaving)
{
    TIniFile(settingsFile).WriteString("General", "savePath", (root / "gone").string());
    SaveStudyLogic logic = Make();
    Type(logic, "70");
    // When Ok's first argument is true and the stored folder does not exist, Ok refuses and hands
    // nothing over.
    EXPECT_EQ(logic.Ok(true, 70.0f), SaveStudyLogic::OkResult::FolderMissing);
    EXPECT_FALSE(logic.Confirmed());
    EXPECT_TRUE(handed.empty());

    EXPECT_EQ(logic.Ok(false, 70.0f), SaveStudyLogic::OkResult::Accepted);
    // Accepting with a false first argument confirms the dialog, but SaveStudy still reports
    // false.
    EXPECT_FALSE(logic.SaveStudy());

    logic.FolderChosen((root / "studies").string());
    EXPECT_EQ(logic.Ok(true, 70.0f), SaveStudyLogic::OkResult::Accepted);
    EXPECT_TRUE(logic.SaveStudy());
    // Each of the two accepted Ok calls handed the weight over once.
    EXPECT_EQ(handed.size(), 2u);
}

TEST_F(SaveStudyLogicTest, CancelAlwaysCancels)
{
    SaveStudyLogic logic = Make();
    Type(logic, "70");
    logic.CheckBoxSaveClick(true);
    ASSERT_EQ(logic.Ok(true, 70.0f), SaveStudyLogic::OkResult::Accepted);
    logic.Cancel();
    EXPECT_FALSE(logic.Confirmed());
    EXPECT_FALSE(logic.SaveStudy());
}

TEST_F(SaveStudyLogicTest, ReviewProgramNeitherTestsNorHandsOverTheWeight)
{
    TIniFile(settingsFile).WriteString("General", "savePath", (root / "gone").string());
    SaveStudyLogic logic = Make(true);
    // The folder controls are hidden there: a missing folder does not block the export.
    EXPECT_EQ(logic.Ok(true, 0.0f), SaveStudyLogic::OkResult::Accepted);
    EXPECT_TRUE(logic.Confirmed());
    // A zero weight is accepted here and the callback is never called.
    EXPECT_TRUE(handed.empty());
}

TEST_F(SaveStudyLogicTest, NumberBoxText)
{
    EXPECT_EQ(SaveStudyLogic::ParseNumberBoxText("70.25"), 70.25f);
    // A leading or trailing dot is accepted, but any stray character such as "x" rejects the whole
    // text.
    EXPECT_EQ(SaveStudyLogic::ParseNumberBoxText("70."), 70.0f);
    EXPECT_EQ(SaveStudyLogic::ParseNumberBoxText(".5"), 0.5f);
    EXPECT_FALSE(SaveStudyLogic::ParseNumberBoxText(""));
    EXPECT_FALSE(SaveStudyLogic::ParseNumberBoxText("."));
    EXPECT_FALSE(SaveStudyLogic::ParseNumberBoxText("7x"));
}

// A folder whose name the code page cannot hold is found again at the next start.
TEST_F(SaveStudyLogicTest, AChosenFolderOfAnyNameIsTheNextStartsFolder)
{
    // Each of these non-ASCII names must survive being stored in the settings and read back.
    for (const char* name : {"\u00c9tudes", "\u60a3\u8005 \u0141\u00f3d\u017a", "\u00c3\u00a9"}) {
        SCOPED_TRACE(name);
        const fs::path folder = root / name;
        fs::create_directories(folder);
        // The temporary instance is enough, because FolderChosen writes to the settings straight
        // away.
        Make().FolderChosen(folder.string());
        SaveStudyLogic next = Make();
        EXPECT_EQ(next.FolderPath(), folder.string());
        Type(next, "70");
        EXPECT_EQ(next.Ok(true, 70.0f), SaveStudyLogic::OkResult::Accepted);
    }
}
