/*
 * Keeps the state of one occlusion view: the occlusion shown, two tick cursors and their texts
 * live in `frame` under `lock`, and `pending` is raised after every change. An occlusion is chosen
 * by AttachToStudy, ShowOcclusion, ShowNeighbour or Capture. The cursors are then moved by mouse
 * (PickCursor, DragCursor, ReleaseCursor) or by key. Compose places the sample window and builds
 * the Pes, Paw and Ptransp curves, cursor columns and pressure texts. Compose also stores
 * windowStart, which PixelOf and SampleAt use, so mouse positions map through the window of the
 * latest Compose.
 */
#include "analysis/OcclusionAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "analysis/TruncToInt.h"
#include "model/StudyData.h"
#include "model/TDataBuffer.h"
#include "model/TOcclusion.h"
#include "platform/FormatValue.h"

namespace {

// Applied after dividing counts by the study's pressure gain.
constexpr int kPixelsPerCmH2O = 2;

// A value not computed (NaN) shows as "-".
std::string ValueText(float v) { return std::isnan(v) ? "-" : FormatValue(v, 2); }

// A position of 0 means the cursor is unset. With both set, this returns the later one, and `a` on
// a tie. With one set, it returns that one; with none, null.
TTickCursor* Right(TTickCursor& a, TTickCursor& b)
{
    if (a.position && b.position)
        return a.position >= b.position ? &a : &b;
    return a.position ? &a : (b.position ? &b : nullptr);
}

// On a tie this returns `b`, so Left and Right never return the same cursor when both are set.
TTickCursor* Left(TTickCursor& a, TTickCursor& b)
{
    if (a.position && b.position)
        return a.position < b.position ? &a : &b;
    return a.position ? &a : (b.position ? &b : nullptr);
}

// The pressure text has one decimal and the unit appended after the name.
std::string Pressure(const char* name, double cm)
{
    return std::string(name) + FormatValue(float(cm), 1) + " cmH2O";
}

} // namespace

OcclusionAnalysis::OcclusionAnalysis(StudyData& study_) : study(study_) {}

void OcclusionAnalysis::ShowOcclusion(TOcclusion* occlusion)
{
    std::lock_guard<std::mutex> guard(lock);
    ShowLocked(occlusion);
}

// The caller holds the lock. The cursors start on the occlusion's start and peak samples.
void OcclusionAnalysis::ShowLocked(const TOcclusion* occlusion)
{
    frame.occlusion = occlusion;
    if (occlusion) {
        UpdateArrowsLocked();
        frame.first.position = occlusion->GetStart();
        frame.second.position = occlusion->GetPeak();
        frame.timeText = occlusion->TimeText();
        frame.ratioText = ValueText(occlusion->GetRatio());
        frame.slopeText = ValueText(occlusion->GetSlope());
    } else {
        // What a value not computed shows, copied: GCC 12 at -O3 takes a one-character literal
        // assigned to a string for an overlapping copy (a false -Wrestrict).
        frame.ratioText = ValueText(std::numeric_limits<float>::quiet_NaN());
        // ratioText and slopeText show the same text here.
        frame.slopeText = frame.ratioText;
        frame.timeText.clear();
    }
    pending.store(true, std::memory_order_release);
}

void OcclusionAnalysis::UpdateArrowGlyphs()
{
    std::lock_guard<std::mutex> guard(lock);
    UpdateArrowsLocked();
}

// With no occlusion, the arrow flags keep their old values; Reset clears them itself.
void OcclusionAnalysis::UpdateArrowsLocked()
{
    if (!frame.occlusion)
        return;
    frame.previousExists = frame.occlusion->GetPrevious() != nullptr;
    frame.nextExists = frame.occlusion->GetNext() != nullptr;
    pending.store(true, std::memory_order_release);
}

// This is atomic, so no lock is taken.
void OcclusionAnalysis::SetAutoChecked(bool on)
{
    autoChecked.store(on, std::memory_order_release);
    pending.store(true, std::memory_order_release);
}

// The arrow flags are cleared before ShowLocked(nullptr), because UpdateArrowsLocked skips a null
// occlusion.
void OcclusionAnalysis::Reset()
{
    std::lock_guard<std::mutex> guard(lock);
    frame.previousExists = frame.nextExists = false;
    study.ResetLastOcclusion();
    windowStart = 0;
    dragged = Dragged::None;
    ShowLocked(nullptr);
}

// ShowOcclusion takes the lock itself, so this method must be called without it.
bool OcclusionAnalysis::AttachToStudy()
{
    TOcclusion* first = study.GetFirstOcclusion();
    ShowOcclusion(first);
    return first != nullptr;
}

// `neighbour` is a member pointer such as &TOcclusion::GetNext. Moving to another occlusion
// unticks the automatic box.
bool OcclusionAnalysis::ShowNeighbour(TOcclusion* (TOcclusion::*neighbour)() const)
{
    std::lock_guard<std::mutex> guard(lock);
    const TOcclusion* to = frame.occlusion ? (frame.occlusion->*neighbour)() : nullptr;
    if (!to)
        return false;
    autoChecked.store(false, std::memory_order_release);
    ShowLocked(to);
    return true;
}

// The capture covers the visible stretch that fits the image. Its start is the later of end -
// span, the first visible sample and the oldest stored sample, and never below 1. For example, a
// span of 1200 samples ending at 5000 starts at 3800. The peak is the sample that deviates most
// from the start value; on a tie the earlier one is kept, and when nothing deviates the peak is
// the start.
TOcclusion* OcclusionAnalysis::Capture(int imageWidth, Stretch visible)
{
    const TDataBuffer& paw = *study.GetPawBuffer();
    const StoredSamples stored = StoredSamples::Of(paw);
    const int64_t end = std::min<int64_t>(visible.end, paw.GetCount());
    if (end <= stored.first)
        return nullptr;
    const int64_t span = std::max<int64_t>(int64_t(imageWidth) - kCaptureMargin, 1) * kSamplesPerPixel;
    int64_t start = span >= end ? 1 : end - span;
    start = std::max({start, int64_t(visible.first), stored.first});
    const int reference = paw.GetAt(uint32_t(start));
    int64_t peak = start;
    int largest = 0;
    for (int64_t i = start + 1; i < end; ++i) {
        const int deviation = std::abs(paw.GetAt(uint32_t(i)) - reference);
        if (deviation > largest) {
            largest = deviation;
            peak = i;
        }
    }
    // The fit runs before the lock is taken: the detector may report meanwhile.
    auto* occlusion = new TOcclusion(&study, uint32_t(start), uint32_t(peak), uint32_t(end)); // the study owns it
    std::lock_guard<std::mutex> guard(lock);
    autoChecked.store(false, std::memory_order_release);
    ShowLocked(occlusion);
    return occlusion;
}

// Dragged::None has no cursor.
TTickCursor* OcclusionAnalysis::Cursor(Dragged which)
{
    switch (which) {
    case Dragged::First:
        return &frame.first;
    case Dragged::Second:
        return &frame.second;
    case Dragged::None:
        break;
    }
    return nullptr;
}

// Samples at or before windowStart pin to kLeftMargin. Later ones go (sample - windowStart) /
// kSamplesPerPixel columns right of kLeftMargin, at most the last column.
int OcclusionAnalysis::PixelOf(int64_t sample, int imageWidth) const
{
    if (sample <= int64_t(windowStart))
        return kLeftMargin;
    return int(std::min<int64_t>(imageWidth - 1, (sample - windowStart) / kSamplesPerPixel + kLeftMargin));
}

// This is the inverse of PixelOf, limited to kTail samples past the occlusion's end. It reads
// frame.occlusion, so callers must check it first.
uint32_t OcclusionAnalysis::SampleAt(int x, int imageWidth) const
{
    x = std::min(x, imageWidth - 1);
    int64_t sample = x < kLeftMargin ? int64_t(windowStart) : windowStart + int64_t(x - kLeftMargin) * kSamplesPerPixel;
    sample = std::min<int64_t>(sample, int64_t(frame.occlusion->GetEnd()) + kTail);
    // A cursor only ever stands on a stored sample: past the newest one GetAt gives 0.
    return uint32_t(StoredSamples::Of(*study.GetPawBuffer()).Clamp(sample));
}

// An unset cursor is taken first. Otherwise the cursor nearer in pixels is taken, the second on a
// tie, and only then is it marked selected.
void OcclusionAnalysis::PickCursor(int x, int imageWidth)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!frame.occlusion)
        return;
    if (!frame.first.position) {
        dragged = Dragged::First;
    } else if (!frame.second.position) {
        dragged = Dragged::Second;
    } else {
        const int first = std::abs(PixelOf(frame.first.position, imageWidth) - x);
        const int second = std::abs(PixelOf(frame.second.position, imageWidth) - x);
        dragged = first < second ? Dragged::First : Dragged::Second;
        Cursor(dragged)->selected = true;
    }
    pending.store(true, std::memory_order_release);
}

void OcclusionAnalysis::DragLocked(int x, int imageWidth)
{
    TTickCursor* c = Cursor(dragged);
    if (!c || !frame.occlusion)
        return;
    c->position = SampleAt(x, imageWidth);
    pending.store(true, std::memory_order_release);
}

void OcclusionAnalysis::DragCursor(int x, int imageWidth)
{
    std::lock_guard<std::mutex> guard(lock);
    DragLocked(x, imageWidth);
}

// The drop point is applied as a last drag before the selection is cleared.
void OcclusionAnalysis::ReleaseCursor(int x, int imageWidth)
{
    std::lock_guard<std::mutex> guard(lock);
    DragLocked(x, imageWidth);
    if (TTickCursor* c = Cursor(dragged))
        c->selected = false;
    dragged = Dragged::None;
}

// Moves the leftmost or rightmost set cursor. It stays between windowStart and kTail past the end,
// then within the stored samples.
bool OcclusionAnalysis::MoveCursorByKey(bool leftCursor, int step)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!frame.occlusion)
        return false;
    TTickCursor* c = leftCursor ? Left(frame.first, frame.second) : Right(frame.first, frame.second);
    if (!c)
        return false;
    const int64_t low = windowStart;
    const int64_t high = std::max<int64_t>(low, int64_t(frame.occlusion->GetEnd()) + kTail);
    const int64_t moved = std::clamp(int64_t(c->position) + step, low, high);
    c->position = uint32_t(StoredSamples::Of(*study.GetPawBuffer()).Clamp(moved));
    c->selected = false;
    pending.store(true, std::memory_order_release);
    return true;
}

// `fit` is the number of samples the width shows. With room for both tails, the window starts
// kTail before s. With room for one, the tail ends at the right edge. If the occlusion alone fits,
// the window starts at s; otherwise the last `fit` samples up to e are shown. For example, s 5000
// and e 5600 with room for both tails start at 5000 - kTail.
uint32_t OcclusionAnalysis::PlaceWindow(uint32_t s, uint32_t e, int width)
{
    const int64_t fit = int64_t(kSamplesPerPixel) * (width - 1 - kLeftMargin);
    const int64_t d = int64_t(e) - s;
    int64_t start;
    if (fit > d + 2 * kTail)
        start = s > uint32_t(kTail) ? int64_t(s) - kTail : 1;
    else if (fit > d + kTail)
        start = int64_t(e) + kTail - fit;
    else if (d < fit)
        start = s;
    else
        start = int64_t(e) - fit;
    // Counted in signed arithmetic: a short study must not wrap the start past its end.
    return uint32_t(std::max<int64_t>(start, 1));
}

uint32_t OcclusionAnalysis::WindowStart() const
{
    std::lock_guard<std::mutex> guard(lock);
    return windowStart;
}

// Right only reads positions and the result is returned const, so casting away const is harmless
// here.
const TTickCursor* OcclusionAnalysis::RightCursor(const Frame& f)
{
    return Right(const_cast<TTickCursor&>(f.first), const_cast<TTickCursor&>(f.second));
}

const TTickCursor* OcclusionAnalysis::LeftCursor(const Frame& f)
{
    return Left(const_cast<TTickCursor&>(f.first), const_cast<TTickCursor&>(f.second));
}

// This is a copy taken under the lock, with the atomic auto flag laid over it.
OcclusionAnalysis::Frame OcclusionAnalysis::Shown() const
{
    std::lock_guard<std::mutex> guard(lock);
    Frame f = frame;
    f.autoChecked = IsAutoChecked();
    return f;
}

// windowStart and the numeric deltas are not compared, so pictures differing only there count as
// alike.
bool OcclusionAnalysis::Picture::DrawsLike(const Picture& o) const
{
    const auto drawn = [](const Picture& p) {
        return std::tie(p.empty, p.width, p.height, p.upperHeight, p.upperBaseline, p.lowerBaseline, p.curves,
                        p.cursors, p.textX, p.pawText, p.pesText, p.ratioText, p.ptranspText, p.timeSpan, p.spanFrom,
                        p.spanTo, p.timeText);
    };
    return drawn(*this) == drawn(o);
}

// An occlusion starting at sample 0 gives an empty picture. Composing also moves windowStart,
// which later mouse mapping uses.
OcclusionAnalysis::Picture OcclusionAnalysis::Compose(int width, int height)
{
    std::lock_guard<std::mutex> guard(lock);
    Picture p;
    p.width = width;
    p.height = height;
    const TOcclusion* o = frame.occlusion;
    if (!o || o->GetStart() == 0)
        return p;
    p.empty = false;
    const uint32_t s = o->GetStart();
    const uint32_t e = o->GetEnd();
    const int right = width - 1;
    // For example, height 400 gives an upper band of 280 rows with Pes and Paw on row 140, and
    // Ptransp on row 340.
    p.upperHeight = int(0.7 * height);
    p.upperBaseline = int(p.upperHeight * 0.5);
    p.lowerBaseline = int((height - p.upperHeight) * 0.5 + p.upperHeight);
    windowStart = PlaceWindow(s, e, width);
    p.windowStart = windowStart;

    // A gain below 1 counts as 1. For example, gain 10 gives 0.2 pixels per count, so 50 counts
    // above the reference draw 10 rows above the baseline.
    const double scale = double(kPixelsPerCmH2O) / std::max(study.GetPressureGain(), 1);
    const TDataBuffer* buffers[kSignalCurves] = {study.GetPesBuffer(), study.GetPawBuffer(),
                                                    study.GetPtranspBuffer()};
    const int baselines[kSignalCurves] = {p.upperBaseline, p.upperBaseline, p.lowerBaseline};
    for (int c = 0; c < kSignalCurves; ++c) {
        const TDataBuffer& b = *buffers[c];
        // The value at the occlusion start is the reference, so each curve crosses its baseline
        // there.
        const int reference = b.GetAt(s);
        const int baseline = baselines[c];
        const auto y = [&](int v) { return TruncToInt(baseline - (double(v) - reference) * scale); };
        const auto columnOf = [&](int64_t i) { return kLeftMargin + int((i - windowStart) / kSamplesPerPixel); };
        // There are three stretches: up to the start, through the occlusion, and kTail past the
        // end. Each later one starts where the previous trace ended, and only the middle one
        // passes false.
        TracedStretch before = TraceStretch(b, windowStart, s, kSamplesPerPixel, kLeftMargin, right, false, y);
        // This keeps the middle stretch from starting left of the window.
        const int64_t from = std::max<int64_t>(before.last, windowStart);
        TracedStretch during = TraceStretch(b, from, e, kSamplesPerPixel, columnOf(from), right, false, y);
        TracedStretch after = TraceStretch(b, during.last, int64_t(e) + kTail, kSamplesPerPixel,
                                           columnOf(during.last), right, false, y);
        p.curves[c] = {{std::move(before.points), true}, {std::move(during.points), false},
                       {std::move(after.points), true}};
    }
    // Unset cursors and cursors left of the window get no column.
    for (const TTickCursor* c : {&frame.first, &frame.second}) {
        if (c->position && c->position >= windowStart)
            p.cursors.push_back({int((c->position - windowStart) / kSamplesPerPixel) + kLeftMargin, c->selected});
    }
    ComposeTexts(p);
    return p;
}

// Deltas need two distinct cursors on stored samples. Pressures are divided by the gain, but the
// ratio uses raw counts and shows "-" when ΔPaw is 0. ΔTime divides the sample count by 256, so
// 512 samples read as 2 s.
void OcclusionAnalysis::ComposeTexts(Picture& p) const
{
    const TTickCursor* right = RightCursor(frame);
    const TTickCursor* left = LeftCursor(frame);
    p.textX = (right ? PixelOf(right->position, p.width) : kLeftMargin) + 5;
    const TDataBuffer& paw = *study.GetPawBuffer();
    const StoredSamples stored = StoredSamples::Of(paw);
    const bool measured = right && left && right != left && stored.Contains(right->position)
                          && stored.Contains(left->position);
    if (measured) {
        const double gain = std::max(study.GetPressureGain(), 1);
        const auto delta = [&](const TDataBuffer& b) { return b.GetAt(right->position) - b.GetAt(left->position); };
        const int dPaw = delta(paw);
        const int dPes = delta(*study.GetPesBuffer());
        p.deltaPaw = dPaw / gain;
        p.deltaPes = dPes / gain;
        p.deltaPtransp = delta(*study.GetPtranspBuffer()) / gain;
        p.pawText = Pressure("ΔPaw: ", p.deltaPaw);
        p.pesText = Pressure("ΔPes: ", p.deltaPes);
        p.ptranspText = Pressure("ΔPtransp: ", p.deltaPtransp);
        p.ratioText = "   ΔPes/ΔPaw: " + (dPaw == 0 ? std::string("-") : FormatValue(float(dPes) / float(dPaw), 2));
    } else {
        p.pawText = "ΔPaw: - cmH2O";
        p.pesText = "ΔPes: - cmH2O";
        p.ratioText = "  ΔPes/ΔPaw: -";
        p.ptranspText = "ΔPtransp: - cmH2O";
    }
    // The span runs from 3 pixels right of the left cursor to 2 pixels left of the right one.
    if (right && left) {
        p.timeSpan = true;
        p.spanFrom = PixelOf(left->position, p.width) + 3;
        p.spanTo = PixelOf(right->position, p.width) - 2;
        p.timeText = "ΔTime: " + FormatValue(float((double(right->position) - left->position) / 256.0), 2) + " s";
    }
}
