#pragma once
#include <string>
#include <string_view>

// A patient name as part of a file name: '/', NUL and leading dots become '_', so the name can
// neither leave the chosen folder nor hide the file.
std::string SafeFileNamePart(std::string_view name);

// The study file name without its extension: folder, '/', patient name, ' ', start timestamp.
std::string StudyBasePath(std::string_view folder, std::string_view patientName, std::string_view timestamp);
