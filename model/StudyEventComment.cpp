/*
 * Implements a comment event that keeps its text and sample position and returns the text
 * unchanged as its file text.
 */
#include "model/StudyEventComment.h"

#include <utility>

StudyEventComment::StudyEventComment(std::string text_, int32_t position_)
    : text(std::move(text_)), position(position_)
{
}

int32_t StudyEventComment::GetPosition() const { return position; }

std::string StudyEventComment::ToText() const { return text; }
