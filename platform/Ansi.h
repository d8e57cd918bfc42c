#pragma once
#include <string>
#include <string_view>

// Text files and the settings file are Windows-1252 ("ANSI"); the program works in UTF-8.

// UTF-8 to Windows-1252. A character the code page lacks, and a malformed UTF-8 sequence, become '?'.
std::string Utf8ToAnsi(std::string_view utf8);

// Windows-1252 to UTF-8. The five bytes the code page leaves unassigned map to the C1 controls of the
// same value, as Windows does, so every byte string survives a round trip.
std::string AnsiToUtf8(std::string_view ansi);

// True when the bytes are valid UTF-8 and at least one of them is beyond ASCII: such text is taken
// for UTF-8 rather than for the code page.
bool IsUtf8BeyondAscii(std::string_view bytes);
