/*
 * Collects preset comments in key order, Comment1, Comment2 and so on, stopping at the first key
 * that reads empty.
 */
#include "app/CommentPresets.h"

#include "platform/IniFile.h"

std::vector<std::string> CommentPresets::Read(const TIniFile& settings)
{
    std::vector<std::string> presets;
    for (int n = 1;; ++n) {
        std::string value = settings.ReadString(kSection, kKeyPrefix + std::to_string(n), "");
        if (value.empty())
            return presets;
        presets.push_back(std::move(value));
    }
}
