#pragma once
#include <string>
#include <vector>

class TIniFile;

// The preset comments of the comment dialog, section "Comments" of the settings file, and where
// their buttons go: one below the other under the text field.
struct CommentPresets
{
    static constexpr const char* kSection = "Comments";
    static constexpr const char* kKeyPrefix = "Comment";
    static constexpr int kFirstTop = 80;
    static constexpr int kSpacing = 40;
    static constexpr int kLeft = 8;

    // Comment1, Comment2, ... up to the first key that is missing or empty.
    static std::vector<std::string> Read(const TIniFile& settings);
    static int ButtonTop(int index) { return kFirstTop + kSpacing * index; }
    static int ButtonWidth(int clientWidth) { return clientWidth - 2 * kLeft; }
    // The dialog's client height with that many preset buttons.
    static int ClientHeight(int count) { return ButtonTop(count); }
};
