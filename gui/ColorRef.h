#pragma once
#include <QColor>
#include <cstdint>

// Colours are kept as integers 0x00BBGGRR (blue in the high byte).
inline QColor FromColorRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
