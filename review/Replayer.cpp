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

// Nearest integer, ties to even, held within the device-count range (NaN gives 0).
int RoundToInt(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(std::nearbyint(v), -kLargestCount, kLargestCount));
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
    state.replaying = true;
    if (state.counter == 0) {
        state.current = {};
        state.frameVolume = true;
        encoder.ResetSlots();
        encoder.ResetRings();
        encoder.ResetDetector();
        encoder.SetSampleCounter(0);
        pendingSize = 0;
        AnnounceDeviceType();
    }

    state.previous = state.current;
    state.current.flow = RoundToInt(flow * flowScale);
    state.current.volume = RoundToInt(volume);
    state.current.paw = RoundToInt(paw * pressureScale);
    state.current.pes = RoundToInt(pes * pressureScale);
    state.current.pga = RoundToInt(pga * pressureScale);
    state.current.co2 = RoundToInt(co2 * 100);
    ++state.counter;

    // The frame of the sample before goes out now, while that sample is the previous one.
    Feed(pending, pendingSize);
    pendingSize = EncodeReplaySample(encoder, pending, co2, pga, pes, paw, volume, flow);
    state.replaying = false;
}

void Replayer::FinishReplay()
{
    if (pendingSize == 0)
        return;
    state.replaying = true;
    state.previous = state.current;
    Feed(pending, pendingSize);
    pendingSize = 0;
    state.replaying = false;
}

void Replayer::AnnounceDeviceType()
{
    // A parser that already knows the device type would take this frame as a sample.
    if (parser.GetDeviceType() != DeviceType::kNotAnnounced)
        return;
    const int type = encoder.GetSlotWord(kDeviceTypeSlot);
    uint8_t frame[TVantrel::kFrameSize] = {MonitorFrame::kSync, MonitorFrame::kAnnouncementId,
                                           static_cast<uint8_t>(type & 0xFF), static_cast<uint8_t>(type >> 8 & 0xFF)};
    unsigned sum = 0;
    for (int i = 0; i < TVantrel::kFrameSize - 1; ++i)
        sum += frame[i];
    frame[TVantrel::kFrameSize - 1] = static_cast<uint8_t>(sum);
    Feed(frame, TVantrel::kFrameSize);
}

void Replayer::Feed(const uint8_t* bytes, int size)
{
    // The bytes belong to the previous sample's frame.
    const double co2 = state.previous.co2;
    for (int i = 0; i < size; ++i)
        parser.ParseMonitorByte(bytes[i], co2);
}
