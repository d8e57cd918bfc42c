#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A patient name as part of a file name: '/', NUL and leading dots become '_', so the name can
// neither leave the chosen folder nor hide the file.
std::string SafeFileNamePart(std::string_view name);

// The study file name without its extension: folder, '/', patient name, ' ', start timestamp.
// A patient name too long for a file name is cut (at a character boundary) so that the study file,
// and the longest name its exports propose, can always be created.
std::string StudyBasePath(std::string_view folder, std::string_view patientName, std::string_view timestamp);

// The most bytes of patient name a study file name can hold beside that timestamp.
size_t MaxPatientNameBytes(std::string_view timestamp);
