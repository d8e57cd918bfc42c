#include "review/Replayer.h"

#include <climits>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "acquisition/DeviceType.h"
#include "acquisition/MonitorFrame.h"
#include "acquisition/MonitorParser.h"

namespace {

constexpr int kDeviceTypeSlot = 1; // the encoder's slot that names the device type it sends

// The device-count range of a replayed sample: what the encoder's single-precision path carries
// exactly (2^24), small enough that the pipeline's differences of two channels cannot overflow.
constexpr double kLargestCount = 16777216.0;

// The replay state's CO2 is in hundredths of the CO2 unit.
constexpr double kCo2Factor = 100.0;

// Nearest integer, ties to even, held within the device-count range (NaN gives 0).
int RoundToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= kLargestCount)
        return static_cast<int>(kLargestCount);
    if (v <= -kLargestCount)
        return -static_cast<int>(kLargestCount);
    // Below 2^51, adding and taking away 1.5 x 2^52 rounds to the nearest integer, ties to even,
    // exactly as nearbyint does in the default rounding mode, without its library call per value.
    constexpr double kShifter = 6755399441055744.0;
    const double shifted = v + kShifter;
    return static_cast<int>(shifted - kShifter);
}

} // namespace

Replayer::Replayer(MonitorParser& parser_, TVantrel& encoder_, ReplayState& state_)
    : parser(parser_), encoder(encoder_), state(state_)
{
}

void Replayer::SetScales(double flow, double pressure)
{
    flowScale = flow;
    pressureScale = pressure;
}

void Replayer::ReplaySample(double flow, double volume, double paw, double pes, double pga, double co2)
{
    ReplayState& s = EncodingState();
    s.replaying = true;
    if (s.counter == 0) {
        s.current = {};
        encoder.ResetSlots();
        encoder.ResetRings();
        encoder.ResetDetector();
        encoder.SetSampleCounter(0);
        pendingSize = 0;
        AnnounceDeviceType(s);
    }

    s.previous = s.current;
    s.current.flow = RoundToInt(flow * flowScale);
    s.current.frameVolume = volume != volume;
    s.current.volume = s.current.frameVolume ? 0 : RoundToInt(volume);
    s.current.paw = RoundToInt(paw * pressureScale);
    s.current.pes = RoundToInt(pes * pressureScale);
    s.current.pga = RoundToInt(pga * pressureScale);
    s.current.co2 = RoundToInt(co2 * kCo2Factor);
    ++s.counter;

    // The frame of the sample before goes out now, while that sample is the previous one.
    Feed(s, pending, pendingSize);
    // The encoder works in sixteenths of the physical units: it gets the same range as the counts.
    const auto held = [](double v) { return std::clamp(v, -kLargestCount / 16, kLargestCount / 16); };
    pendingSize = EncodeReplaySample(encoder, pending, co2, pga, held(pes), held(paw), volume, held(flow));
    s.replaying = false;
}

bool Replayer::Carries(double flow, double volume, double paw, double pes, double pga, double co2) const
{
    const auto within = [](double counts) { return !(std::abs(counts) > kLargestCount); };
    return within(flow * flowScale) && within(volume) && within(paw * pressureScale) && within(pes * pressureScale) &&
           within(pga * pressureScale) && within(co2 * kCo2Factor);
}

void Replayer::FinishReplay()
{
    if (pendingSize == 0)
        return;
    ReplayState& s = EncodingState();
    s.replaying = true;
    s.previous = s.current;
    Feed(s, pending, pendingSize);
    pendingSize = 0;
    s.replaying = false;
}

void Replayer::BeginSplit()
{
    encoding = state;
    // Asked here: the parser learns nothing more until the first frame is fed.
    announcementDue = parser.GetDeviceType() == DeviceType::kNotAnnounced;
    split = true;
}

void Replayer::EndSplit()
{
    split = false;
    collected = nullptr;
    state = encoding;
    state.replaying = false;
}

void Replayer::Feed(const ReplayFrame& frame)
{
    state.replaying = true;
    state.previous.flow = frame.flow;
    state.previous.volume = frame.volume;
    state.previous.paw = frame.paw;
    state.previous.pes = frame.pes;
    state.previous.pga = frame.pga;
    state.previous.co2 = frame.co2;
    state.previous.frameVolume = frame.frameVolume;
    Parse(frame.bytes, frame.size);
    state.replaying = false;
}

void Replayer::AnnounceDeviceType(ReplayState& s)
{
    // A parser that already knows the device type would take this frame as a sample.
    const bool due = split ? announcementDue : parser.GetDeviceType() == DeviceType::kNotAnnounced;
    announcementDue = false;
    if (!due)
        return;
    const int type = encoder.GetSlotWord(kDeviceTypeSlot);
    uint8_t frame[TVantrel::kFrameSize] = {MonitorFrame::kSync, MonitorFrame::kAnnouncementId,
                                           static_cast<uint8_t>(type & 0xFF), static_cast<uint8_t>(type >> 8 & 0xFF)};
    unsigned sum = 0;
    for (int i = 0; i < TVantrel::kFrameSize - 1; ++i)
        sum += frame[i];
    frame[TVantrel::kFrameSize - 1] = static_cast<uint8_t>(sum);
    Feed(s, frame, TVantrel::kFrameSize);
}

void Replayer::Feed(const ReplayState& s, const uint8_t* bytes, int size)
{
    if (size == 0)
        return;
    if (!split) {
        Parse(bytes, size);
        return;
    }
    if (!collected)
        return;
    ReplayFrame& f = collected->emplace_back();
    f.flow = s.previous.flow;
    f.volume = s.previous.volume;
    f.paw = s.previous.paw;
    f.pes = s.previous.pes;
    f.pga = s.previous.pga;
    f.co2 = s.previous.co2;
    f.frameVolume = s.previous.frameVolume;
    f.size = static_cast<uint8_t>(size);
    std::memcpy(f.bytes, bytes, size_t(size));
}

void Replayer::Parse(const uint8_t* bytes, int size)
{
    // The bytes belong to the previous sample's frame.
    parser.ParseMonitorBytes(bytes, size, state.previous.co2);
}
