#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

// What the save-study dialog decides, apart from its widgets: the saved folder, the save-study and
// confirmed flags, the ideal body weight and the checks of OK.
class SaveStudyLogic
{
public:
    enum class OkResult { Accepted, FolderMissing, WeightNotPositive };

    static constexpr const char* kSection = "General";
    static constexpr const char* kSavePathKey = "savePath";
    static constexpr const char* kFolderMissingText =
        "The selected save folder does not exist. Please choose an existing folder.";
    static constexpr const char* kWeightText = "Ideal body weight must be higher than 0";

    // Reads the saved folder, defaultFolder when none is stored. recordBodyWeight receives the
    // accepted ideal body weight (acquisition program only).
    SaveStudyLogic(const std::string& settingsFileName, const std::string& defaultFolder, bool reviewProgram,
                   std::function<void(float)> recordBodyWeight);

    const std::string& FolderPath() const { return folderPath; }
    // A folder chosen in the browser: kept and stored at once, also if the dialog is then cancelled.
    void FolderChosen(const std::string& path);

    void CheckBoxSaveClick(bool ticked) { saveStudy = ticked; }
    // Every change of the number box; no number counts as 0.
    void IbwNumberBoxChangeValue(std::optional<float> value);
    // The number box text as a number; "" and "." hold none.
    static std::optional<float> ParseNumberBoxText(std::string_view text);

    OkResult Ok(bool saveStudyTicked, float numberBoxValue);
    void Cancel();

    bool Confirmed() const { return confirmed; }
    bool SaveStudy() const { return saveStudy; }
    float IdealBodyWeight() const { return idealBodyWeight; }

private:
    TIniFile settings;
    bool reviewProgram;
    std::function<void(float)> recordBodyWeight;
    std::string folderPath;
    bool confirmed = false;
    bool saveStudy = false;
    float idealBodyWeight = 0.0f;
};
