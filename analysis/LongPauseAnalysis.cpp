/*
 * Holds the long-pause window's state: one breath per side, the label texts in frame, and two
 * cursors whose column decides the half they belong to. The kKinds table of TBreath member
 * pointers lets one code path find, walk and test either kind of pause. UpdateParameters refreshes
 * the breaths and labels, the arrow calls step through the chain, and the mouse and key calls move
 * cursors by turning columns into samples with SamplesPerPixel. Compose then builds a Picture of
 * two halves, each tracing Pes, Paw and Ptransp from one second before the breath to one second
 * after the next breath starts.
 */
#include "analysis/LongPauseAnalysis.h"

#include <algorithm>
#include <cstdio>

#include "analysis/TruncToInt.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "platform/FormatValue.h"

namespace {

// At kSecond = 256 samples per second: 60 * 256 per minute and 3600 * 256 per hour.
constexpr int kSamplesPerHour = 921600;
constexpr int kSamplesPerMinute = 15360;
// Cursor texts closer than this to the right edge are written to the left of the cursor.
constexpr int kTextRoom = 125;

using Search = TBreath* (TBreath::*)();
using Step = TBreath* (TBreath::*)() const;
using Test = bool (TBreath::*)() const;

// The TBreath calls that find the latest, step to the previous or next, and test one kind of long
// pause.
struct Kind
{
    Search latest;
    Step previous, next;
    Test has;
};

// Indexed by Side, so the inspiratory entry must come first and the expiratory one second.
const Kind kKinds[LongPauseAnalysis::kSides] = {
    {&TBreath::LatestInspiratoryLongPause, &TBreath::PreviousInspiratoryLongPause,
     &TBreath::NextInspiratoryLongPause, &TBreath::IsInspiratoryLongPause},
    {&TBreath::LatestExpiratoryLongPause, &TBreath::PreviousExpiratoryLongPause,
     &TBreath::NextExpiratoryLongPause, &TBreath::IsExpiratoryLongPause},
};

// Walks back to the first breath of the chain, then forward to the first one for which has is
// true; null when any is null or no breath passes.
TBreath* FirstOfChain(TBreath* any, Test has)
{
    if (!any)
        return nullptr;
    while (TBreath* previous = any->GetPrevious())
        any = previous;
    for (TBreath* b = any; b; b = b->GetNext())
        if ((b->*has)())
            return b;
    return nullptr;
}

// Start of the breath after this one; its own start while none has begun.
int64_t FollowingStart(const TBreath& b)
{
    const TBreath* next = b.GetNext();
    return next ? next->GetStart() : b.GetStart();
}

// One decimal, as every pressure the window shows.
std::string Value(float v) { return FormatValue(v, 1); }

// Rounds toward minus infinity where / truncates toward zero, so a sample just before the start
// lands one column to the left: -1 / 4 gives -1, not 0. b must be positive.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

LongPauseAnalysis::LongPauseAnalysis(StudyData& study_, bool reviewProgram) : study(study_), review(reviewProgram)
{
}

// Example: sample 1000000 gives h = 1, m = 65 % 60 = 5, and sec = (1000000 - 998400) / 256 = 6, so
// "1:05:06".
std::string LongPauseAnalysis::TimeText(uint32_t s)
{
    const unsigned h = s / kSamplesPerHour;
    const unsigned m = (s / kSamplesPerMinute) % 60;
    const unsigned sec = (s % kSamplesPerMinute) / kSecond;
    char text[32];
    if (h > 0)
        std::snprintf(text, sizeof text, "%u:%02u:%02u", h, m, sec);
    else
        std::snprintf(text, sizeof text, "%u:%02u", m, sec);
    return text;
}

// The breath from its start to the next breath's start, plus one second on each side, divided over
// the columns and then raised by one; never below 4. Example: a 1000-sample breath on 300 columns
// gives 1512 / 300 = 5, so 6. Columns of 0 or less count as 1.
int LongPauseAnalysis::SamplesPerPixel(const TBreath& b, int columns)
{
    const int64_t n = (FollowingStart(b) - int64_t(b.GetStart()) + 2 * kSecond) / std::max(columns, 1);
    return n > 4 ? int(n + 1) : 4;
}

TBreath* LongPauseAnalysis::FirstInspiratoryLongPause(TBreath* any)
{
    return FirstOfChain(any, &TBreath::IsInspiratoryLongPause);
}

TBreath* LongPauseAnalysis::FirstExpiratoryLongPause(TBreath* any)
{
    return FirstOfChain(any, &TBreath::IsExpiratoryLongPause);
}

// At least 1, so HalfWidth and the margin arithmetic never work on a zero or negative picture.
void LongPauseAnalysis::SetImageSize(int w, int h)
{
    width = std::max(w, 1);
    height = std::max(h, 1);
}

// Only the position is reset to 0 (not placed); pixelX stays, so the cursor still belongs to the
// half it was in.
void LongPauseAnalysis::ClearCursor(TickCursor* c)
{
    if (c) {
        c->position = 0;
        c->selected = false;
    }
}

// The cursor's sample belonged to the old breath, so the side's cursor is unplaced when its column
// lies in that side's half.
void LongPauseAnalysis::Follow(Side side, TBreath* breath)
{
    breaths[side] = breath;
    TickCursor* c = side == kInspiratory ? GetInspiratoryCursor() : GetExpiratoryCursor();
    if (c && (side == kInspiratory ? c->pixelX < HalfWidth() : c->pixelX > HalfWidth()))
        ClearCursor(c);
}

// In the review program, a side with no breath starts at the earliest long pause of the chain
// rather than the latest. The snapshot label is shown only when both sides have a breath.
void LongPauseAnalysis::UpdateParameters()
{
    TBreath* last = study.GetLastBreath();
    if (review && last) {
        if (!breaths[kInspiratory])
            breaths[kInspiratory] = FirstInspiratoryLongPause(last);
        if (!breaths[kExpiratory])
            breaths[kExpiratory] = FirstExpiratoryLongPause(last);
    }
    for (Side side : {kInspiratory, kExpiratory})
        UpdateSide(side, last);
    frame.snapshotVisible = breaths[kInspiratory] && breaths[kExpiratory];
}

// With Auto ticked, the side jumps to the latest breath of its kind whenever that differs, and
// Follow clears its cursor. With no breath shown, the back arrow is lit as soon as the study has
// such a breath at all.
void LongPauseAnalysis::UpdateSide(Side side, TBreath* last)
{
    const Kind& kind = kKinds[side];
    TBreath* latest = last ? (last->*kind.latest)() : nullptr;
    if (autoChecked[side] && last && latest != breaths[side])
        Follow(side, latest);
    if (const TBreath* b = breaths[side]) {
        frame.nextExists[side] = (b->*kind.next)() != nullptr;
        frame.previousExists[side] = (b->*kind.previous)() != nullptr;
    } else {
        frame.previousExists[side] = latest != nullptr;
        frame.nextExists[side] = false;
    }
    ShowSide(side);
}

// Without a breath the values read "-", and the unit text carries the start time of the pause
// breath.
void LongPauseAnalysis::ShowSide(Side side)
{
    const TBreath* b = breaths[side];
    const std::string time = b ? TimeText(b->GetStart()) : std::string();
    const std::string unit = b ? "cmH2O " + time : "cmH2O";
    if (side == kInspiratory) {
        frame.pplat = b ? Value(b->GetPplat()) : "-";
        frame.plei = b ? Value(b->GetPLei()) : "-";
        frame.pplatUnit = frame.pleiUnit = unit;
        frame.heading[side] = b ? "Inspiratory long pause (" + time + ")" : "Inspiratory long pause";
    } else {
        // PEEPtot and PLee are those of the breath after the pause: its PEEP point lies in the pause.
        const TBreath* after = b ? b->GetNext() : nullptr;
        frame.peep = after ? Value(after->GetPEEP()) : "-";
        frame.plee = after ? Value(after->GetPLee()) : "-";
        frame.peepUnit = frame.pleeUnit = unit;
        frame.heading[side] = b ? "Expiratory long pause (" + time + ")" : "Expiratory long pause";
    }
}

// Only the inspiratory arrows are cleared here; the next UpdateParameters sets all the arrows and
// labels again from the empty sides.
void LongPauseAnalysis::Reset()
{
    breaths[kInspiratory] = breaths[kExpiratory] = nullptr;
    frame.previousExists[kInspiratory] = frame.nextExists[kInspiratory] = false;
}

// Auto is unticked even when there is no earlier breath, so the next update does not pull the side
// back to the latest breath.
void LongPauseAnalysis::StepBack(Side side)
{
    TBreath* b = breaths[side];
    if (!b)
        return;
    autoChecked[side] = false;
    const Kind& kind = kKinds[side];
    if (TBreath* to = (b->*kind.previous)())
        Follow(side, to);
}

// Leaves Auto unchanged and sets the breath directly rather than through Follow; an inspiratory
// cursor is cleared only when it lies left of the area's right margin.
void LongPauseAnalysis::StepForward(Side side)
{
    TBreath* b = breaths[side];
    const Kind& kind = kKinds[side];
    TBreath* to = b ? (b->*kind.next)() : nullptr;
    if (!to)
        return;
    breaths[side] = to;
    TickCursor* c = side == kInspiratory ? GetInspiratoryCursor() : GetExpiratoryCursor();
    const int hw = HalfWidth();
    if (c && (side == kInspiratory ? c->pixelX < hw - kRightMargin : c->pixelX > hw))
        ClearCursor(c);
}

// A placed first cursor in the left half wins; otherwise the half gets the second cursor if that
// one's column is in the left half, placed or not.
TickCursor* LongPauseAnalysis::GetInspiratoryCursor()
{
    const int hw = HalfWidth();
    if (first.position && first.pixelX <= hw)
        return &first;
    // An unplaced second cursor stands at column 0: it is the left half's, not drawn.
    return second.pixelX <= hw ? &second : nullptr;
}

TickCursor* LongPauseAnalysis::GetExpiratoryCursor()
{
    const int hw = HalfWidth();
    if (first.position && first.pixelX > hw)
        return &first;
    return second.pixelX > hw ? &second : nullptr;
}

// The half's drawing area without its margins, and only while the half shows a breath.
bool LongPauseAnalysis::InArea(Side side, int x) const
{
    const int hw = HalfWidth();
    if (!breaths[side])
        return false;
    return side == kInspiratory ? kLeftMargin < x && x < hw - kRightMargin
                                : hw + kLeftMargin < x && x < width - kRightMargin;
}

TickCursor* LongPauseAnalysis::Cursor(Dragged which)
{
    switch (which) {
    case Dragged::First:
        return &first;
    case Dragged::Second:
        return &second;
    case Dragged::None:
        break;
    }
    return nullptr;
}

// Called only while a cursor is being dragged, so from is never null here.
void LongPauseAnalysis::SwitchDragged(TickCursor* to)
{
    TickCursor* from = Cursor(dragged);
    if (to == from)
        return;
    // The mark goes along: a cursor let go elsewhere must not stay drawn as selected.
    to->selected = from->selected;
    from->selected = false;
    dragged = to == &first ? Dragged::First : Dragged::Second;
}

// The first press on an area places the first cursor. A later press places the second cursor, but
// only when both halves have a breath. After that, a press takes the first cursor if it is in the
// same half as x, and otherwise the second, and marks the taken cursor selected.
void LongPauseAnalysis::PickCursor(int x)
{
    if (!InArea(kInspiratory, x) && !InArea(kExpiratory, x))
        return;
    const int hw = HalfWidth();
    if (!first.position) {
        dragged = Dragged::First;
    } else if (!second.position && breaths[kInspiratory] && breaths[kExpiratory]) {
        dragged = Dragged::Second;
    } else {
        const bool sameArea = (first.pixelX < hw - kRightMargin && x < hw - kRightMargin)
                              || (first.pixelX > hw + kLeftMargin && x > hw + kLeftMargin);
        dragged = sameArea ? Dragged::First : Dragged::Second;
        Cursor(dragged)->selected = true;
    }
}

// The area starts one second before the breath at k samples per column; x is capped at the right
// margin, and a column left of the margin gives the breath's start. Example: k = 6 and x = LeftOf
// + 100 give start + 600 - 256 = start + 344. The side must have a breath.
uint32_t LongPauseAnalysis::SampleAtPixel(int x, Side side) const
{
    const TBreath& b = *breaths[side];
    int64_t sample = b.GetStart();
    if (x >= kLeftMargin) {
        const int k = SamplesPerPixel(b, HalfWidth() - kLeftMargin - kRightMargin);
        sample += int64_t(std::min(x, width - kRightMargin) - LeftOf(side)) * k - kSecond;
    }
    // A cursor only ever stands on a stored sample: past the newest one GetAt gives 0.
    return uint32_t(StoredSamples::Of(*study.GetPawBuffer()).Clamp(sample));
}

// The inverse of SampleAtPixel with truncating division, capped at the right margin.
int LongPauseAnalysis::PixelOfSample(int64_t sample, Side side) const
{
    const TBreath& b = *breaths[side];
    const int64_t first = int64_t(b.GetStart()) - kSecond;
    if (sample <= first)
        return LeftOf(side);
    const int k = SamplesPerPixel(b, HalfWidth() - kLeftMargin - kRightMargin);
    return int(std::min<int64_t>(LeftOf(side) + (sample - first) / k, width - kRightMargin));
}

// Dragging a cursor from the other half into an area hands the drag to that half's own cursor, so
// each half keeps at most one cursor. Over a margin, or over a half with no breath, only the
// hand-over happens and nothing moves.
void LongPauseAnalysis::DragCursor(int x)
{
    TickCursor* c = Cursor(dragged);
    if (!c)
        return;
    const int hw = HalfWidth();
    x = std::min(x, width - kRightMargin);
    if (breaths[kInspiratory] && kLeftMargin < x && x <= hw - kRightMargin) {
        TickCursor* own = GetInspiratoryCursor();
        if (c->pixelX > hw && own)
            SwitchDragged(own);
        c = Cursor(dragged);
        c->position = SampleAtPixel(x, kInspiratory);
        c->pixelX = x;
    } else if (breaths[kExpiratory] && hw + kLeftMargin < x) {
        TickCursor* own = GetExpiratoryCursor();
        // A cursor still at column 0 was never placed, so it counts as in neither half here.
        if (c->pixelX >= 1 && c->pixelX <= hw && own)
            SwitchDragged(own);
        c = Cursor(dragged);
        c->position = SampleAtPixel(x, kExpiratory);
        c->pixelX = x;
    } else if (TickCursor* own = x <= hw ? GetInspiratoryCursor() : GetExpiratoryCursor()) {
        SwitchDragged(own);
    }
}

// Moves once more to the release point, then ends the drag only over a half that shows a breath;
// otherwise the drag stays active.
void LongPauseAnalysis::ReleaseCursor(int x)
{
    DragCursor(x);
    const int hw = HalfWidth();
    if ((x <= hw && breaths[kInspiratory]) || (x > hw && breaths[kExpiratory])) {
        if (TickCursor* c = Cursor(dragged))
            c->selected = false;
        dragged = Dragged::None;
    }
}

// The cursor stays between one second before the breath and one second after the next breath's
// start, and never past the newest stored sample. Example: position 1000, step 10 and a high limit
// of 1005 give 1005.
bool LongPauseAnalysis::MoveCursorByKey(Side side, int step)
{
    TickCursor* c = side == kInspiratory ? GetInspiratoryCursor() : GetExpiratoryCursor();
    const TBreath* b = breaths[side];
    const TBreath* after = b ? b->GetNext() : nullptr;
    if (!c || !after)
        return false;
    const StoredSamples stored = StoredSamples::Of(*study.GetPawBuffer());
    const int64_t low = int64_t(b->GetStart()) - kSecond;
    const int64_t high = std::min<int64_t>(int64_t(after->GetStart()) + kSecond, stored.last);
    // The lower limit is applied last, so it wins when the newest stored sample lies below it.
    const int64_t moved = std::max(std::min(int64_t(c->position) + step, high), low);
    c->position = uint32_t(stored.Clamp(moved));
    c->pixelX = PixelOfSample(c->position, side);
    c->selected = false;
    return true;
}

// A half is drawn only when its breath has a following breath, because the traced stretch ends at
// that breath's start.
LongPauseAnalysis::Picture LongPauseAnalysis::Compose()
{
    Picture p;
    p.width = width;
    p.height = height;
    const int hw = HalfWidth();
    if (const TBreath* b = breaths[kInspiratory]; b && b->GetNext())
        p.halves[kInspiratory] = ComposeHalf(kInspiratory, *b, kLeftMargin, hw - kRightMargin);
    if (const TBreath* b = breaths[kExpiratory]; b && b->GetNext())
        p.halves[kExpiratory] = ComposeHalf(kExpiratory, *b, hw + kLeftMargin, width - kRightMargin);
    return p;
}

LongPauseAnalysis::Half LongPauseAnalysis::ComposeHalf(Side side, const TBreath& b, int left, int right)
{
    Half h;
    h.drawn = true;
    h.left = left;
    h.right = right;
    h.bottom = height - kBottomMargin;
    // The upper 70% of the height holds Pes and Paw and the lower part holds Ptransp, each
    // baseline 70% down its band. Example: bottom 370 gives 259, 181 and 336.
    h.upperHeight = int(h.bottom * 0.7);
    h.upperBaseline = int(h.upperHeight * 0.7);
    h.lowerBaseline = int((h.bottom - h.upperHeight) * 0.7 + h.upperHeight);
    const int gain = std::max(study.GetPressureGain(), 1);
    // Raw / gain is cmH2O, drawn at 5/3 pixels each. Example: gain 10 and raw 300 (30 cmH2O) lie
    // 50 pixels above the baseline.
    const double scale = 5.0 / gain / kPressureDivisor;

    const int64_t start = b.GetStart();
    const int64_t s0 = start - kSecond;
    const int64_t e = FollowingStart(b);
    const int k = SamplesPerPixel(b, right - left);
    h.samplesPerPixel = k;
    // One tick per second of samples, with every fifth tick long. Example: k = 6 gives a tick
    // every 42 columns.
    const int tickStep = std::max(kSecond / k, 1);
    for (int j = 0; left + j * tickStep <= right; ++j)
        h.ticks.push_back({left + j * tickStep, j % 5 == 0 ? 10 : 5});

    const TDataBuffer* buffers[kSignalCurves] = {study.GetPesBuffer(), study.GetPawBuffer(), study.GetPtranspBuffer()};
    const int baselines[kSignalCurves] = {h.upperBaseline, h.upperBaseline, h.lowerBaseline};
    for (int c = 0; c < kSignalCurves; ++c) {
        const TDataBuffer& buffer = *buffers[c];
        const int baseline = baselines[c];
        const auto y = [&](int v) { return TruncToInt(baseline - v * scale); };
        // Each stretch starts with a point at the column where the previous one ended, so the dim,
        // bright and dim pieces join without a gap.
        TracedStretch before = TraceStretch(buffer, s0, start - 1, k, left - 1, right, true, y);
        TracedStretch during = TraceStretch(buffer, start, e - 1, k, before.column, right, true, y);
        TracedStretch after = TraceStretch(buffer, e, e + kSecond - 1, k, during.column, right, true, y);
        h.curves[c] = {{std::move(before.points), true}, {std::move(during.points), false},
                       {std::move(after.points), true}};
    }

    const TickCursor* cursor = side == kInspiratory ? GetInspiratoryCursor() : GetExpiratoryCursor();
    // A cursor left from another breath or study may point where nothing is stored.
    if (!cursor || !cursor->position || !StoredSamples::Of(*buffers[kPawCurve]).Contains(cursor->position))
        return h;
    h.cursor = true;
    h.cursorX = int(left + FloorDiv(int64_t(cursor->position) - s0, k));
    h.cursorSelected = cursor->selected;
    // Within kTextRoom of the picture's right edge, the texts end 5 pixels left of the cursor
    // instead of starting 5 pixels right of it.
    h.textsEndAtX = h.cursorX > width - kTextRoom;
    h.textX = h.textsEndAtX ? h.cursorX - 5 : h.cursorX + 5;
    const auto text = [&](const char* name, const TDataBuffer* buffer) {
        // The raw sample at the cursor divided by the pressure gain, in cmH2O.
        return std::string(name) + Value(float(double(buffer->GetAt(cursor->position)) / gain)) + " cmH2O";
    };
    h.pawText = text("Paw: ", buffers[kPawCurve]);
    h.pesText = text("Pes: ", buffers[kPesCurve]);
    h.ptranspText = text("Ptransp: ", buffers[kPtranspCurve]);
    return h;
}
