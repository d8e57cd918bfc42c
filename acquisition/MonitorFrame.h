#pragma once
#include <cstdint>

// The decoded fields of one monitor frame: raw device counts, one sample and one parameter slot.
struct MonitorFrame
{
    static constexpr uint8_t kSync = 0x55;
    static constexpr int kMaxMessageId = 35;
    // While the device type is unknown, a frame with this id announces it in its value word.
    static constexpr int kAnnouncementId = 1;

    int messageId = 0;
    int messageValue = 0;
    int flow = 0;
    int volume = 0;
    int paw = 0;
    int pes = 0;
    int pga = 0;
    int extra = 0;

    bool operator==(const MonitorFrame&) const = default;
};
