/*
 * Decodes the monitor byte stream with a state machine that walks sync, message id, little-endian
 * words and a checksum byte, and passes each frame whose checksum matches to the frame sink. While
 * the device type is unknown only the announcement is taken; it sets the type and with it the read
 * unit, scales and which of the pes, pga and extra words frames carry. Resets from other threads
 * are posted as bits in pending and applied by the parsing thread before its next byte.
 */
#include "acquisition/MonitorParser.h"

#include <climits>

#include "acquisition/DeviceType.h"

namespace {

// Little-endian 16-bit word read as signed: 0x34,0x12 gives 4660, 0xFF,0xFF gives -1.
int SignedWord(uint8_t low, uint8_t high) { return static_cast<int16_t>(low | (high << 8)); }

// Truncates toward zero, so 4.9 gives 4 and -4.9 gives -4; NaN fails both comparisons and gives 0.
int TruncToInt(double v)
{
    // NaN and values out of range would make the conversion undefined.
    return v > INT_MIN && v < INT_MAX ? static_cast<int>(v) : 0;
}

} // namespace

MonitorParser::MonitorParser(FrameSink& frames_, DeviceListener& device_)
    : frames(frames_), device(device_),
      deviceType(DeviceType::kNotAnnounced),
      readUnit(DeviceType::kInitialReadUnit),
      flowScale(DeviceType::kInitialFlowScale),
      pressureScale(DeviceType::kInitialPressureScale)
{
}

void MonitorParser::Reset() { Post(kResetDevice); }
void MonitorParser::ResetChecksum() { Post(kResetChecksum); }
void MonitorParser::ResetFrameState() { Post(kResetFrame); }

void MonitorParser::ApplyRequests()
{
    // Taking all bits at once applies each request posted so far exactly once; one posted after
    // this waits for the next byte.
    const unsigned r = pending.exchange(0, std::memory_order_acquire);
    if (r & (kResetDevice | kResetFrame))
        state = State::WaitSync;
    if (r & kResetDevice)
        deviceType = DeviceType::kNotAnnounced;
    if (r & kResetFrame)
        frame = MonitorFrame{};
    // Every request, kResetChecksum alone included, clears the running checksum.
    checksum = 0;
}

void MonitorParser::Announce(int value)
{
    // An unknown value leaves the read unit and scales as they were, and frames are again skipped
    // until the next announcement.
    deviceType = DeviceType::IsKnown(value) ? value : DeviceType::kNotAnnounced;
    if (deviceType != DeviceType::kNotAnnounced) {
        readUnit = DeviceType::ReadUnit(deviceType);
        flowScale = DeviceType::FlowScale(deviceType);
        if (DeviceType::SetsPressureScale(deviceType))
            pressureScale = DeviceType::PressureScale(deviceType);
        hasPes = DeviceType::HasPes(deviceType);
        hasPga = DeviceType::HasPga(deviceType);
        hasExtra = DeviceType::HasExtra(deviceType);
    }
    device.SetMonitorScales(flowScale, pressureScale);
}

void MonitorParser::FinishFrame(uint8_t byte, double co2)
{
    // Only the low byte of the running sum of sync, id and data bytes is compared.
    if (byte == (checksum & 0xFF))
        frames.ProcessMonitorFrame(frame.messageId, frame.messageValue, frame.flow, frame.volume, frame.paw,
                                 frame.pes, frame.pga, TruncToInt(co2), frame.extra);
}

// flatten: the byte step is inlined into the loop.
__attribute__((flatten)) void MonitorParser::ParseMonitorBytes(const uint8_t* bytes, int count, double co2)
{
    for (int i = 0; i < count;) {
        // A whole frame is tried at each position first; when none is taken, one byte goes through
        // the state machine and the next position is tried.
        const int taken = ParseWholeFrame(bytes + i, count - i, co2);
        if (taken > 0) {
            i += taken;
            continue;
        }
        ParseMonitorByte(bytes[i++], co2);
    }
}

int MonitorParser::ParseWholeFrame(const uint8_t* b, int available, double co2)
{
    // The firmware notice and every request are left to the byte steps.
    if (state != State::WaitSync || pending.load(std::memory_order_relaxed) != 0 ||
        deviceType == DeviceType::kNotAnnounced || (hasPes && hasPga && !hasExtra))
        return 0;
    // Extra words follow the byte steps: pga only after pes, extra only after both; with pes
    // alone, 5 words make a 13-byte frame of sync, id, ten data bytes and checksum.
    const int words = 4 + hasPes + (hasPes && hasPga) + (hasPes && hasPga && hasExtra);
    const int length = 3 + 2 * words;
    if (available < length || b[0] != MonitorFrame::kSync || b[1] > MonitorFrame::kMaxMessageId)
        return 0;
    unsigned sum = 0;
    for (int k = 0; k < length - 1; ++k)
        sum += b[k];
    if (static_cast<uint8_t>(sum) != b[length - 1])
        return 0;
    frame.messageId = b[1];
    frame.messageValue = SignedWord(b[2], b[3]);
    frame.flow = SignedWord(b[4], b[5]);
    frame.volume = SignedWord(b[6], b[7]);
    frame.paw = SignedWord(b[8], b[9]);
    // Words a frame does not carry keep their previous values, as in the byte steps.
    if (words > 4)
        frame.pes = SignedWord(b[10], b[11]);
    if (words > 5)
        frame.pga = SignedWord(b[12], b[13]);
    if (words > 6)
        frame.extra = b[14] | (b[15] << 8);
    // low and checksum are set as the byte steps would leave them before the checksum byte.
    low = b[length - 3];
    checksum = sum;
    FinishFrame(b[length - 1], co2);
    checksum = 0;
    return length;
}

void MonitorParser::ParseMonitorByte(uint8_t byte, double co2)
{
    if (pending.load(std::memory_order_relaxed) != 0) [[unlikely]]
        ApplyRequests();

    switch (state) {
    case State::WaitSync:
        if (byte == MonitorFrame::kSync) {
            checksum = MonitorFrame::kSync;
            state = State::MessageId;
        } else {
            checksum = 0;
        }
        return;
    case State::MessageId:
        if (byte > MonitorFrame::kMaxMessageId) {
            checksum = 0;
            state = State::WaitSync;
        } else if (deviceType == DeviceType::kNotAnnounced) {
            // Until a device type is known, frames other than the announcement are skipped from
            // their id on.
            state = byte == MonitorFrame::kAnnouncementId ? State::AnnounceLow : State::WaitSync;
        } else {
            frame.messageId = byte;
            checksum += byte;
            state = State::ValueLow;
        }
        return;
    case State::AnnounceLow:
        // Announcement bytes take no part in any checksum.
        low = byte;
        state = State::AnnounceHigh;
        return;
    case State::AnnounceHigh:
        Announce(SignedWord(low, byte));
        state = State::WaitSync;
        return;
    case State::ValueLow:
    case State::FlowLow:
    case State::VolumeLow:
    case State::PawLow:
    case State::PesLow:
    case State::PgaLow:
    case State::ExtraLow:
        low = byte;
        checksum += byte;
        // Each Low state is followed by its High state in State, so adding one moves to the
        // matching high byte.
        state = static_cast<State>(static_cast<uint8_t>(state) + 1);
        return;
    case State::ValueHigh:
        frame.messageValue = SignedWord(low, byte);
        checksum += byte;
        state = State::FlowLow;
        return;
    case State::FlowHigh:
        frame.flow = SignedWord(low, byte);
        checksum += byte;
        state = State::VolumeLow;
        return;
    case State::VolumeHigh:
        frame.volume = SignedWord(low, byte);
        checksum += byte;
        state = State::PawLow;
        return;
    case State::PawHigh:
        frame.paw = SignedWord(low, byte);
        checksum += byte;
        // pes, pga and extra come in that order, each only when the one before is present.
        state = hasPes ? State::PesLow : State::Checksum;
        return;
    case State::PesHigh:
        frame.pes = SignedWord(low, byte);
        checksum += byte;
        state = hasPga ? State::PgaLow : State::Checksum;
        return;
    case State::PgaHigh:
        frame.pga = SignedWord(low, byte);
        checksum += byte;
        if (hasExtra) {
            state = State::ExtraLow;
        } else {
            // Types with Pga but no extra word run firmware that has a successor.
            // Sent only when panel 6 shows something else.
            if (!noticeShown.load(std::memory_order_relaxed)) {
                noticeShown.store(true, std::memory_order_relaxed);
                device.ShowMonitorNotice(kFirmwareNotice);
            }
            state = State::Checksum;
        }
        return;
    case State::ExtraHigh:
        // Unlike the other words, extra is unsigned: 0xFF,0xFF gives 65535.
        frame.extra = low | (byte << 8);
        checksum += byte;
        state = State::Checksum;
        return;
    case State::Checksum:
        // The checksum byte is not added; the frame ends here whether or not it matched.
        FinishFrame(byte, co2);
        checksum = 0;
        state = State::WaitSync;
        return;
    }
}
