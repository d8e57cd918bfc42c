/*
 * Implements the nine-channel sample store. PushSamples appends one value to each channel per
 * sample time, so all channels keep the same count. Reserve, Prefault, Reset and Release apply the
 * same operation to every channel through AllChannels. startOffset keeps the offset last given to
 * Reset and returns to 0 on Release.
 */
#include "model/StudySignals.h"

#include <algorithm>

StudySignals::StudySignals(StudyData* study, uint32_t capacity)
    : owner(study), flow(this, capacity), rawVolume(this, capacity), volume(this, capacity), paw(this, capacity),
      pes(this, capacity), ptransp(this, capacity), pga(this, capacity), pdi(this, capacity), co2(this, capacity)
{
}

void StudySignals::PushSamples(int flowValue, int volumeValue, int rawVolumeValue, int pawValue, int pesValue,
                               int ptranspValue, int pgaValue, int pdiValue, int co2Value)
{
    // Each argument goes to the channel of its own name, whatever its position in the list.
    flow.Add(flowValue);
    volume.Add(volumeValue);
    rawVolume.Add(rawVolumeValue);
    paw.Add(pawValue);
    pes.Add(pesValue);
    ptransp.Add(ptranspValue);
    pga.Add(pgaValue);
    pdi.Add(pdiValue);
    co2.Add(co2Value);
}

void StudySignals::Reserve(uint64_t samples)
{
    for (TDataBuffer* b : AllChannels())
        b->Reserve(samples);
}

void StudySignals::Prefault(uint64_t samples, const std::function<bool()>& keepGoing) const
{
    // The channels fill side by side: a step of each in turn keeps every one ahead of the writer.
    constexpr uint64_t kStep = (uint64_t(1) << 21) / sizeof(int32_t);
    // keepGoing is checked once per step, before any channel is touched, so a stop takes effect
    // between steps.
    for (uint64_t from = 0; from < samples && keepGoing(); from += kStep)
        for (const TDataBuffer* b : AllChannels())
            b->Prefault(from, std::min(samples, from + kStep) + 1);
}

void StudySignals::Reset(int32_t offset)
{
    // The offset is kept here and also passed to every channel as uint32_t.
    startOffset = offset;
    for (TDataBuffer* b : AllChannels())
        b->Reset(uint32_t(offset));
}

void StudySignals::Release()
{
    startOffset = 0;
    for (TDataBuffer* b : AllChannels())
        b->Release();
}
