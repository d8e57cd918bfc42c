#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/CurveTrace.h"

class StudyData;
class TBreath;

// One measuring cursor of the long-pause picture; the column it was last placed at decides the
// half it belongs to.
struct TickCursor
{
    int pixelX = 0;
    uint32_t position = 0; // absolute sample index; 0: not placed
    bool selected = false; // while it is dragged
    std::string text;      // not used by the long-pause window
};

// Long-pause measurements: the latest breath with an inspiratory long pause (PplatLong, PLei) and
// the latest with an expiratory long pause (PEEPtot and PLee of the breath after it), each drawn in
// one half of the picture with one second of signal before and after, one cursor per half, and
// the walk through the study's long-pause breaths.
//
// Everything runs on the GUI thread. The breaths it points to belong to the study; their links and
// values are published by the thread that processes the samples, and a breath is complete before
// it is linked, so this reads only finished breaths (and the open last one, whose values are not
// computed yet).
class LongPauseAnalysis
{
public:
    static constexpr int kLeftMargin = 100;
    static constexpr int kRightMargin = 30;
    static constexpr int kBottomMargin = 30;
    static constexpr int kSecond = 256;
    static constexpr double kPressureDivisor = 3.0;

    enum Side
    {
        kInspiratory, // left half
        kExpiratory,  // right half
        kSides
    };

    // What the labels and arrow buttons show.
    struct Frame
    {
        std::string pplat = "0.0", pplatUnit = "cmH2O"; // Label11, Label12
        std::string plei = "0.0", pleiUnit = "cmH2O";   // Label23, Label24
        std::string peep = "0.0", peepUnit = "cmH2O";   // Label7, Label8
        std::string plee = "0.0", pleeUnit = "cmH2O";   // Label20, Label21
        std::string heading[kSides] = {"Inspiatory long pause", "Expiatory long pause"}; // Label3, Label4
        bool snapshotVisible = false;                                                 // Label1
        bool previousExists[kSides] = {}, nextExists[kSides] = {}; // the arrows' normal (else grey) glyphs
    };

    // What DrawPauseBreaths paints, in image pixels.
    struct Half
    {
        struct Tick
        {
            int x, length;
            bool operator==(const Tick&) const = default;
        };

        bool drawn = false;
        int left = 0, right = 0, bottom = 0;
        int upperHeight = 0, upperBaseline = 0, lowerBaseline = 0;
        int samplesPerPixel = 4;
        std::vector<Tick> ticks; // downwards from both baselines
        SignalCurves curves;
        bool cursor = false;
        int cursorX = 0;
        bool cursorSelected = false;
        int textX = 0;
        bool textsEndAtX = false; // right-aligned, ending at textX, near the right edge
        std::string pawText, pesText, ptranspText; // at y = 0, 14 and upperHeight - 28
        bool operator==(const Half&) const = default;
    };
    struct Picture
    {
        int width = 0, height = 0;
        Half halves[kSides];
        bool operator==(const Picture&) const = default;
    };

    LongPauseAnalysis(StudyData& study, bool reviewProgram);

    // The values, headings and arrows from the breaths (every 250 ms while visible); with "Auto"
    // ticked a side follows the latest breath with its kind of long pause.
    void UpdateParameters();
    // Start or a new load: both breaths forgotten, the inspiratory arrows grey.
    void Reset();
    // The arrow buttons: earlier or later breath with the side's kind of long pause. Stepping back
    // unticks "Auto" (whenever the side shows a breath).
    void StepBack(Side side);
    void StepForward(Side side);
    void SetAutoChecked(Side side, bool on) { autoChecked[side] = on; }
    bool IsAutoChecked(Side side) const { return autoChecked[side]; }
    TBreath* Breath(Side side) const { return breaths[side]; }

    // The picture's size, which the cursor handling and Compose work in.
    void SetImageSize(int width, int height);
    // The cursor of a half, or null.
    TickCursor* GetInspiratoryCursor();
    TickCursor* GetExpiratoryCursor();
    const TickCursor& FirstCursor() const { return first; }
    const TickCursor& SecondCursor() const { return second; }
    // Mouse on the picture (x in image pixels): press picks, moves drag, release lets go.
    void PickCursor(int x);
    void DragCursor(int x);
    void ReleaseCursor(int x);
    // Moves a half's cursor by step samples within its breath and a second around it; false when
    // the half has no cursor or no breath with a following one.
    bool MoveCursorByKey(Side side, int step);

    Picture Compose();
    const Frame& Shown() const { return frame; }

    // "m:ss", or "h:mm:ss" from one hour on, of a sample index.
    static std::string TimeText(uint32_t sample);
    // One column per this many samples for a breath drawn width columns wide.
    static int SamplesPerPixel(const TBreath& breath, int width);
    // The earliest breath of the breath's chain with that kind of long pause.
    static TBreath* FirstInspiratoryLongPause(TBreath* any);
    static TBreath* FirstExpiratoryLongPause(TBreath* any);

private:
    enum class Dragged
    {
        None,
        First,
        Second
    };

    int HalfWidth() const { return width / 2; }
    int LeftOf(Side side) const { return side == kInspiratory ? kLeftMargin : HalfWidth() + kLeftMargin; }
    bool InArea(Side side, int x) const;
    void Follow(Side side, TBreath* breath);
    void ClearCursor(TickCursor* c);
    void UpdateSide(Side side, TBreath* last);
    void ShowSide(Side side);
    TickCursor* Cursor(Dragged which);
    void SwitchDragged(TickCursor* to);
    uint32_t SampleAtPixel(int x, Side side) const;
    int PixelOfSample(int64_t sample, Side side) const;
    Half ComposeHalf(Side side, const TBreath& breath, int left, int right);

    StudyData& study;
    const bool review;
    TBreath* breaths[kSides] = {};
    bool autoChecked[kSides] = {true, true};
    TickCursor first, second;
    Dragged dragged = Dragged::None;
    int width = 1, height = 1;
    Frame frame;
};
