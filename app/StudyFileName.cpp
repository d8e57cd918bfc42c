#include "app/StudyFileName.h"

std::string SafeFileNamePart(std::string_view name)
{
    std::string out(name);
    bool leading = true;
    for (char& c : out) {
        if (c != '.')
            leading = false;
        if (c == '/' || c == '\0' || (leading && c == '.'))
            c = '_';
    }
    return out;
}

std::string StudyBasePath(std::string_view folder, std::string_view patientName, std::string_view timestamp)
{
    std::string path(folder);
    path += '/';
    path += SafeFileNamePart(patientName);
    path += ' ';
    path += timestamp;
    return path;
}
