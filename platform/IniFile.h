#pragma once
#include <string>
#include <string_view>

// Windows-style settings file. Sections and keys match case-insensitively; section names, keys and
// values are kept as written. The file is Windows-1252 text; a line whose text the code page cannot
// hold is written in UTF-8 instead, and a line whose bytes are valid UTF-8 beyond ASCII is read as
// such. Lines end in CR LF, LF or CR. The interface speaks UTF-8.
//
// Like the Windows profile functions, every call goes to the file itself: several objects on the
// same file see each other's changes, and every write reaches the disk at once (the file is rewritten
// into a temporary file that then replaces it; through a symbolic link, its target). A write that
// leaves the file as it was writes nothing. The file is parsed again only when it has changed. Only a
// regular file is read; anything else (a pipe, a folder) reads as defaults and is never written.
// Nor is a file whose mode bits leave it read-only for this user, root included. Writes return
// false when the file could not be written.
class TIniFile
{
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName; }

    std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) const;
    // Decimal, or hexadecimal with a "0x" or "$" prefix; anything else gives the default.
    int ReadInteger(std::string_view section, std::string_view ident, int defaultValue) const;
    // An integer other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;
    // Accepts '.' or ',' as the decimal separator.
    double ReadFloat(std::string_view section, std::string_view ident, double defaultValue) const;

    bool WriteString(std::string_view section, std::string_view ident, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view ident, int value);
    // Written as 1 or 0.
    bool WriteBool(std::string_view section, std::string_view ident, bool value);
    bool WriteFloat(std::string_view section, std::string_view ident, double value);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view ident) const;
    bool EraseSection(std::string_view section);
    bool DeleteKey(std::string_view section, std::string_view ident);

private:
    std::string fileName;
};
