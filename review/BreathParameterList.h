#pragma once
#include <string>
#include <vector>

class TBreath;

// The lines of the review window's breath list for one breath: number, start time, 28 mechanics
// values, the transpulmonary and compliance values, then the comment in lines of 15 characters.
class BreathParameterList
{
public:
    static constexpr int kCommentLineLength = 15;

    // pesSwing and peepiDyn: the breath dispatcher's values for this breath, in pressure counts;
    // pressureScale: counts per cmH2O.
    static std::vector<std::string> Lines(const TBreath& breath, double pesSwing, double peepiDyn,
                                          double pressureScale);
    // "Time: +01:05:06  (3906s)" for a start at sample 1000000.
    static std::string TimeLine(unsigned start);
    // The comment in pieces of 15 characters (not bytes); one line, maybe empty, when shorter.
    static std::vector<std::string> CommentLines(const std::string& utf8);
};
