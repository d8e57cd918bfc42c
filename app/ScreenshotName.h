#pragma once
#include <string>

#include "gui/Screenshot.h"

// What a proposed screenshot name is made of.
struct ScreenshotContext
{
    std::string patientName;         // the save-study dialog's name field
    std::string studyTimestamp;      // "yy_mm_dd-hh_nn_ss" of the study's start; empty before one
    std::string commandLine;         // the command-line text (the review program: the loaded study)
    unsigned sampleCount = 0;        // samples of the running study
    int windowStartSeconds = 0;      // review program: the scroll bar's position
    int shownBreathNumber = 0;       // review program: the shown breath, 0 when none
};

// The file name a screenshot proposes, without the ".bmp" the save adds.
std::string ProposedScreenshotName(ScreenshotSource source, bool reviewProgram, const ScreenshotContext& context);
