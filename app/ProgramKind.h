#pragma once

// Which of the two programs runs: chosen once, by the program entry.
enum class ProgramKind
{
    Acquisition,
    Review,
};
