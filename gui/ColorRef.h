#pragma once
#include <QColor>
#include <cstdint>

// Colours are kept as integers 0x00BBGGRR (blue in the high byte).
inline QColor FromColorRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The named colours of the window designs, as 0x00BBGGRR.
namespace NamedColour {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kLime = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kFuchsia = 0xFF00FF;
constexpr uint32_t kAqua = 0xFFFF00;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kTeal = 0x808000;
constexpr uint32_t kSilver = 0xC0C0C0;
// The application-workspace grey of the window system's standard scheme.
constexpr uint32_t kAppWorkspace = 0xABABAB;
} // namespace NamedColour
