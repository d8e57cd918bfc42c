#pragma once
#include <string>
#include <vector>

class StudyData;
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
    // The lines the list is sized for once a study is loaded, so that no breath of the study needs
    // more room: its last breath's number and time line (the latest start has the longest), every
    // value line with the widest value text below 10,000 (a sign, four digits and a decimal), and
    // the comment lines of every breath.
    static std::vector<std::string> LinesToFit(const StudyData& study);
    // "Time: +01:05:06  (3906s)" for a start at sample 1000000.
    static std::string TimeLine(unsigned start);
    // The comment in pieces of 15 characters (not bytes); one line, maybe empty, when shorter.
    static std::vector<std::string> CommentLines(const std::string& utf8);
};
