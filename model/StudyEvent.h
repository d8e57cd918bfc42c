#pragma once
#include <cstdint>
#include <string>

// Something that happened at a sample of the study: a measured value or a comment.
class StudyEvent
{
public:
    virtual ~StudyEvent();
    virtual int32_t GetPosition() const = 0;
    virtual std::string ToText() const = 0;
};
