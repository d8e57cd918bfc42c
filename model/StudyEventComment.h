#pragma once
#include "model/StudyEvent.h"

// A comment of a loaded study, at the sample where it was read.
class StudyEventComment : public StudyEvent
{
public:
    StudyEventComment(std::string text, int32_t position);

    int32_t GetPosition() const override;
    std::string ToText() const override;

private:
    std::string text;
    int32_t position;
};
