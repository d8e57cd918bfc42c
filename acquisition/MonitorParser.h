#pragma once
#include <atomic>
#include <cstdint>

#include "acquisition/MonitorFrame.h"

// Byte-at-a-time parser of the monitor stream: finds frame boundaries, checks each frame's
// checksum, learns the device type from the stream and hands every good frame to its sink.
// One instance serves the monitor stream; ParseMonitorByte is called from one thread at a time
// and is not reentrant.
class MonitorParser
{
public:
    // Where every good frame goes: the per-frame pipeline, straight from the parser.
    class FrameSink
    {
    public:
        virtual ~FrameSink() = default;
        // A frame with a good checksum; co2 is the value given with its checksum byte, truncated.
        virtual void ProcessMonitorFrame(int messageId, int messageValue, int flow, int volume, int paw,
                                         int pes, int pga, int co2, int extra) = 0;
    };
    // What the parser learns about the device.
    class DeviceListener
    {
    public:
        virtual ~DeviceListener() = default;
        // At every announcement, also one that leaves the device type unknown.
        virtual void SetMonitorScales(double flowScale, double pressureScale) = 0;
        // Text for status-bar panel 6; sent only when it changes.
        virtual void ShowMonitorNotice(const char* text) = 0;
    };
    // Both in one.
    class Sink : public FrameSink, public DeviceListener
    {
    };

    static constexpr const char* kFirmwareNotice = "New firmware available for Vantrel";

    MonitorParser(FrameSink& frames, DeviceListener& device);
    explicit MonitorParser(Sink& sink) : MonitorParser(sink, sink) {}

    void ParseMonitorByte(uint8_t byte, double co2);
    // The same for a run of bytes with one CO2 value (a replayed frame), without a call per byte.
    void ParseMonitorBytes(const uint8_t* bytes, int count, double co2);

    // The resets may be called from any thread (Stop and Start run on the GUI thread while the
    // reading thread may be parsing); each takes effect before the next byte is parsed.
    // After a successful device search: wait for sync, checksum 0, device type unknown.
    void Reset();
    // At Stop: running checksum 0.
    void ResetChecksum();
    // Panel 6 shows another text now: the next frame that carries the firmware notice sets it again.
    void NoticeReplaced() { noticeShown.store(false, std::memory_order_relaxed); }
    // Acquisition reset: wait for sync, checksum 0, every decoded field 0.
    void ResetFrameState();

    // For the parsing thread.
    int GetDeviceType() const { return deviceType; }
    int GetReadUnit() const { return readUnit; }
    double GetFlowScale() const { return flowScale; }
    double GetPressureScale() const { return pressureScale; }

private:
    enum class State : uint8_t
    {
        WaitSync,
        MessageId,
        AnnounceLow,
        AnnounceHigh,
        ValueLow,
        ValueHigh,
        FlowLow,
        FlowHigh,
        VolumeLow,
        VolumeHigh,
        PawLow,
        PawHigh,
        PesLow,
        PesHigh,
        PgaLow,
        PgaHigh,
        ExtraLow,
        ExtraHigh,
        Checksum,
    };

    enum Request : unsigned
    {
        kResetDevice = 1,
        kResetChecksum = 2,
        kResetFrame = 4,
    };

    void Post(unsigned request) { pending.fetch_or(request, std::memory_order_release); }
    void ApplyRequests();
    void Announce(int value);
    void FinishFrame(uint8_t byte, double co2);
    // A whole good frame from its sync byte on, taken at once as the byte steps would take it: the
    // bytes it took, or 0 when they are anything else (the byte steps then take them).
    int ParseWholeFrame(const uint8_t* bytes, int available, double co2);

    FrameSink& frames;
    DeviceListener& device;
    std::atomic<unsigned> pending{0};
    State state = State::WaitSync;
    uint8_t low = 0;
    bool hasPes = false;
    bool hasPga = false;
    bool hasExtra = false;
    // Panel 6 holds the notice as far as the parser knows; cleared from the GUI thread.
    std::atomic<bool> noticeShown{false};
    unsigned checksum = 0;
    MonitorFrame frame;
    int deviceType;
    int readUnit;
    double flowScale;
    double pressureScale;
};
