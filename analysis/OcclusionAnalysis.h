#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/CurveTrace.h"
#include "model/AnalysisInterfaces.h"
#include "model/TOcclusion.h"

class StudyData;

// One measuring cursor of the occlusion picture.
struct TTickCursor
{
    uint32_t position = 0; // absolute sample index; 0: not placed
    bool selected = false; // while it is dragged
    std::string text;      // not used by the occlusion window
};

// The occlusion monitor: which occlusion of the study is shown, its two time cursors, the
// pressure differences between them and the picture of Paw, Pes and Ptransp around it.
//
// The occlusion detector calls ShowOcclusion and UpdateArrowGlyphs on the thread that processes
// the samples; the window's handlers and its draw timer run on the GUI thread. Everything the two
// share sits behind one mutex, and the window takes the label texts as a frame once they changed.
// The occlusion records belong to the study and live as long as it does.
class OcclusionAnalysis : public IOcclusionMonitor
{
public:
    static constexpr int kLeftMargin = 100;   // x0: columns left of the curves
    static constexpr int kSamplesPerPixel = 4;
    static constexpr int kTail = 256;         // samples shown after the end of the occlusion
    static constexpr int kCaptureMargin = 101;

    // What the main window's strips show: the absolute samples first .. end - 1.
    struct Stretch
    {
        uint32_t first = 0, end = 0;
    };

    // What the labels and arrow buttons show.
    struct Frame
    {
        const TOcclusion* occlusion = nullptr;
        TTickCursor first, second;
        bool previousExists = false, nextExists = false; // the arrows' normal (else grey) glyphs
        bool autoChecked = true;
        std::string ratioText = "-", slopeText = "-";
        std::string timeText = "-"; // under both values
    };

    // What Draw paints, in pixels of an image width x height.
    struct Picture
    {
        static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
        struct CursorLine
        {
            int x;
            bool selected;
            bool operator==(const CursorLine&) const = default;
        };

        bool empty = true; // no occlusion: nothing but black
        int width = 0, height = 0;
        int upperHeight = 0, upperBaseline = 0, lowerBaseline = 0;
        uint32_t windowStart = 0;
        SignalCurves curves;
        std::vector<CursorLine> cursors;
        int textX = 0; // where the cursor texts start: at the right cursor
        // Right minus left cursor, cmH2O; NaN unless both cursors stand on stored samples.
        double deltaPaw = kNaN, deltaPes = kNaN, deltaPtransp = kNaN;
        std::string pawText, pesText, ratioText, ptranspText;
        bool timeSpan = false;
        int spanFrom = 0, spanTo = 0;
        std::string timeText;

        // The same pixels: all that is drawn is equal (the differences by their texts).
        bool DrawsLike(const Picture& o) const;
    };

    explicit OcclusionAnalysis(StudyData& study);
    OcclusionAnalysis(const OcclusionAnalysis&) = delete;
    OcclusionAnalysis& operator=(const OcclusionAnalysis&) = delete;

    // IOcclusionMonitor: the detector's calls for every new occlusion.
    bool IsAutoChecked() const override { return autoChecked.load(std::memory_order_acquire); }
    void ShowOcclusion(TOcclusion* occlusion) override;
    void UpdateArrowGlyphs() override;

    void SetAutoChecked(bool on);
    // Start: nothing shown, arrows grey, and the next occlusion starts a chain of its own.
    void Reset();
    // After a study is loaded: its first occlusion; false when it has none.
    bool AttachToStudy();
    // The arrow buttons: the neighbour of the shown occlusion, which unticks "Auto"; false (and
    // nothing changes) without a shown occlusion or without that neighbour.
    bool ShowPrevious() { return ShowNeighbour(&TOcclusion::GetPrevious); }
    bool ShowNext() { return ShowNeighbour(&TOcclusion::GetNext); }
    // A new occlusion from the newest samples of the visible stretch that fit an image of this
    // width: flow stopped at its first sample, Paw deviated most at its peak. It joins the study's
    // list, is shown and unticks "Auto". Null when there is no sample to take.
    TOcclusion* Capture(int imageWidth, Stretch visible);

    // Mouse on the picture (x in image pixels): press picks a cursor, moves drag it, release lets go.
    void PickCursor(int x, int imageWidth);
    void DragCursor(int x, int imageWidth);
    void ReleaseCursor(int x, int imageWidth);
    // Moves the left (or right) cursor by step samples within the shown stretch; false without it.
    bool MoveCursorByKey(bool leftCursor, int step);

    // The picture for an image of this size from the study's shown signals; it places the window
    // that the mouse and the keys work in.
    Picture Compose(int width, int height);
    uint32_t WindowStart() const;

    // The first sample drawn at the left margin for an occlusion s .. e in an image this wide.
    static uint32_t PlaceWindow(uint32_t s, uint32_t e, int width);
    // Of the two cursors, the placed one further right (left); the only placed one for both; null
    // when neither is placed. Equal positions: the first is the right one, the second the left one.
    static const TTickCursor* RightCursor(const Frame& f);
    static const TTickCursor* LeftCursor(const Frame& f);

    // True once after every change of the frame.
    bool TakePending() { return pending.exchange(false, std::memory_order_acq_rel); }
    Frame Shown() const;

private:
    enum class Dragged
    {
        None,
        First,
        Second
    };

    bool ShowNeighbour(TOcclusion* (TOcclusion::*neighbour)() const);
    void ShowLocked(const TOcclusion* occlusion);
    void UpdateArrowsLocked();
    TTickCursor* Cursor(Dragged which);
    int PixelOf(int64_t sample, int imageWidth) const;
    uint32_t SampleAt(int x, int imageWidth) const;
    void DragLocked(int x, int imageWidth);
    void ComposeTexts(Picture& p) const;

    StudyData& study;
    std::atomic<bool> autoChecked{true};
    std::atomic<bool> pending{true};

    mutable std::mutex lock;
    Frame frame;
    Dragged dragged = Dragged::None;
    uint32_t windowStart = 0;
};
