/*
 * Holds the save-study dialog's decisions apart from its widgets. The folder is read from the
 * settings file on construction and written back as soon as one is chosen. The number box feeds
 * the ideal body weight. Ok checks the folder and that weight before it sets the confirmed and
 * save-study flags, and Cancel clears both flags. In the review program Ok skips both checks and
 * never calls the body-weight callback.
 */
#include "app/SaveStudyLogic.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

SaveStudyLogic::SaveStudyLogic(const std::string& settingsFileName, const std::string& defaultFolder,
                               bool reviewProgram_, std::function<void(float)> recordBodyWeight_)
    : settings(settingsFileName), reviewProgram(reviewProgram_), recordBodyWeight(std::move(recordBodyWeight_))
{
    // The stored folder takes precedence over defaultFolder; the constructor gives folderPath no
    // other value.
    folderPath = settings.ReadString(kSection, kSavePathKey, defaultFolder);
}

void SaveStudyLogic::FolderChosen(const std::string& path)
{
    folderPath = path;
    settings.WriteString(kSection, kSavePathKey, path);
}

// Example: 72.5 becomes 72 and 73.5 becomes 74. An empty box gives 0, which Ok then rejects in the
// acquisition program.
void SaveStudyLogic::IbwNumberBoxChangeValue(std::optional<float> value)
{
    // Halves go to the even neighbour (the default rounding mode).
    idealBodyWeight = value ? std::nearbyint(*value) : 0.0f;
}

std::optional<float> SaveStudyLogic::ParseNumberBoxText(std::string_view text)
{
    // Both are states of a box that is still being typed into, so they give no number rather than
    // being parsed.
    if (text.empty() || text == ".")
        return std::nullopt;
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters reject the text: from "12a" from_chars reads 12 but stops at 'a', so the
    // result is empty. An out-of-range value sets ec and is rejected too.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

SaveStudyLogic::OkResult SaveStudyLogic::Ok(bool saveStudyTicked, float numberBoxValue)
{
    // The review program hides the folder controls: a folder the user cannot see or change must
    // not block the export, and nothing there uses it.
    if (saveStudyTicked && !reviewProgram) {
        std::error_code error;
        // The error_code overload does not throw; any error makes is_directory false, which counts
        // as a missing folder.
        if (!std::filesystem::is_directory(folderPath, error)) {
            confirmed = false;
            return OkResult::FolderMissing;
        }
    }
    // saveStudy takes the tick only once the folder check passes; a rejected Ok leaves the earlier
    // value.
    saveStudy = saveStudyTicked;
    if (reviewProgram) {
        confirmed = true;
        return OkResult::Accepted;
    }
    // Written as a negation so that a NaN weight fails as well.
    if (!(idealBodyWeight > 0.0f)) {
        confirmed = false;
        return OkResult::WeightNotPositive;
    }
    confirmed = true;
    // The callback gets the raw numberBoxValue, not the rounded idealBodyWeight.
    if (recordBodyWeight)
        recordBodyWeight(numberBoxValue);
    return OkResult::Accepted;
}

void SaveStudyLogic::Cancel()
{
    confirmed = false;
    saveStudy = false;
}
