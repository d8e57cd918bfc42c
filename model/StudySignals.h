#pragma once
#include "model/TDataBuffer.h"

#include <array>
#include <cstdint>
#include <functional>

class StudyData;

// The nine sample channels of a study, in device counts.
class StudySignals
{
public:
    static constexpr int kChannelCount = 9;

    // capacity: samples each channel holds.
    explicit StudySignals(StudyData* study, uint32_t capacity = TDataBuffer::kCapacity);
    StudySignals(const StudySignals&) = delete;
    StudySignals& operator=(const StudySignals&) = delete;

    // The re-baselined volume comes second and the raw volume third, the reverse of the channel order.
    void PushSamples(int flowValue, int volumeValue, int rawVolumeValue, int pawValue, int pesValue,
                     int ptranspValue, int pgaValue, int pdiValue, int co2Value);
    void Reset(int32_t offset);
    // Writer thread: empties every channel and gives its memory back (TDataBuffer::Release).
    void Release();

    StudyData* GetOwner() const { return owner; }
    uint32_t Capacity() const { return flow.Capacity(); }
    // Writer thread: memory for a study of so many samples, committed at once.
    void Reserve(uint64_t samples);
    // Any thread: that memory cleared by the system now (TDataBuffer::Prefault), a step of every
    // channel in turn while keepGoing says so.
    void Prefault(uint64_t samples, const std::function<bool()>& keepGoing) const;
    // Memory the channels commit for a study of the given samples, bytes.
    static uint64_t BytesToHold(uint32_t capacity, uint64_t samples)
    {
        return kChannelCount * TDataBuffer::CommittedBytesFor(capacity, samples);
    }
    int32_t GetStartOffset() const { return startOffset; }
    TDataBuffer* GetFlowBuffer() { return &flow; }
    TDataBuffer* GetRawVolumeBuffer() { return &rawVolume; }
    TDataBuffer* GetVolumeBuffer() { return &volume; }
    TDataBuffer* GetPawBuffer() { return &paw; }
    TDataBuffer* GetPesBuffer() { return &pes; }
    TDataBuffer* GetPtranspBuffer() { return &ptransp; }
    TDataBuffer* GetPgaBuffer() { return &pga; }
    TDataBuffer* GetPdiBuffer() { return &pdi; }
    TDataBuffer* GetCO2Buffer() { return &co2; }

private:
    using Channels = std::array<TDataBuffer*, kChannelCount>;
    using ConstChannels = std::array<const TDataBuffer*, kChannelCount>;
    Channels AllChannels() { return {&flow, &rawVolume, &volume, &paw, &pes, &ptransp, &pga, &pdi, &co2}; }
    ConstChannels AllChannels() const { return {&flow, &rawVolume, &volume, &paw, &pes, &ptransp, &pga, &pdi, &co2}; }

    int32_t startOffset = 0;
    StudyData* owner;
    TDataBuffer flow;      // airway flow
    TDataBuffer rawVolume; // the monitor's volume counter, unwrapped, never re-baselined
    TDataBuffer volume;    // raw volume less the baseline re-zeroed at each inspiration start
    TDataBuffer paw;
    TDataBuffer pes;
    TDataBuffer ptransp;   // Paw - Pes
    TDataBuffer pga;
    TDataBuffer pdi;       // Pga - Pes
    TDataBuffer co2;       // CO2 x 100
};
