/*
 * Converts text between UTF-8 and the Windows-1252 code page, and tells whether bytes read as
 * valid UTF-8 with non-ASCII content. Utf8ToAnsi and IsUtf8BeyondAscii walk the input with
 * NextCodePoint, which decodes one sequence and moves the index past it. Utf8ToAnsi then maps each
 * code point to one byte with EncodeCodePoint. AnsiToUtf8 goes the other way byte by byte, using
 * the same 32-entry table for 0x80..0x9F and AppendUtf8 for the encoding.
 */
#include "platform/Ansi.h"

#include <cstdint>
#include <optional>

namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char32_t kHighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char EncodeCodePoint(char32_t cp)
{
    // These ranges map to the byte of the same value; only the rest needs the linear search of the
    // 32 table entries.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i) {
        if (kHighTable[i] == cp)
            return static_cast<char>(0x80 + i);
    }
    // A code point in neither range nor table, such as 0x100, becomes '?'.
    return '?';
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // Callers here pass only bytes and table entries, all below 0x10000, so the one- to three-byte
    // forms are enough.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Example: 0xE9 gives 0xC0|0x03 = 0xC3, then 0x80|0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point that starts at utf8[i], or nothing for a malformed sequence; i moves past what
// was read (one byte for a bad lead byte, up to the offending byte of a truncated sequence).
std::optional<char32_t> NextCodePoint(std::string_view utf8, size_t& i)
{
    const uint8_t lead = static_cast<uint8_t>(utf8[i]);
    int extra = 0;
    char32_t cp = lead;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else if (lead >= 0x80) {
        ++i;
        return std::nullopt;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
        // Stops at the end of input or at a byte that is not 10xxxxxx; that byte is not consumed
        // and starts the next call.
        if (i + j >= utf8.size() || (static_cast<uint8_t>(utf8[i + j]) & 0xC0) != 0x80)
            break;
        cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + j]) & 0x3F);
    }
    i += j;
    if (j <= static_cast<size_t>(extra))
        return std::nullopt;
    // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past U+10FFFF
    // and surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    return cp;
}

} // namespace

std::string Utf8ToAnsi(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const std::optional<char32_t> cp = NextCodePoint(utf8, i);
        out += cp ? EncodeCodePoint(*cp) : '?';
    }
    return out;
}

bool IsUtf8BeyondAscii(std::string_view bytes)
{
    bool beyond = false;
    size_t i = 0;
    while (i < bytes.size()) {
        // Set before decoding; any malformed sequence returns false at once, and pure ASCII ends
        // with false.
        beyond = beyond || static_cast<uint8_t>(bytes[i]) >= 0x80;
        if (!NextCodePoint(bytes, i))
            return false;
    }
    return beyond;
}

std::string AnsiToUtf8(std::string_view ansi)
{
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) {
        const uint8_t b = static_cast<uint8_t>(c);
        // 0x80..0x9F go through the table; every other byte is its own code point.
        if (b >= 0x80 && b < 0xA0)
            AppendUtf8(out, kHighTable[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}
