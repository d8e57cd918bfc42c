#pragma once

// Which of the two programs runs: chosen once, by the program entry.
enum class ProgramKind
{
    Acquisition,
    Review,
};

// The program's name: the window caption and the About box's title.
inline constexpr const char* ProgramName(bool reviewProgram) { return reviewProgram ? "Vantorecap" : "Vantoria"; }
