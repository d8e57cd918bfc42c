#include "model/StudySignals.h"

StudySignals::StudySignals(StudyData* study, uint32_t capacity)
    : owner(study), flow(this, capacity), rawVolume(this, capacity), volume(this, capacity), paw(this, capacity),
      pes(this, capacity), ptransp(this, capacity), pga(this, capacity), pdi(this, capacity), co2(this, capacity)
{
}

void StudySignals::PushSamples(int flowValue, int volumeValue, int rawVolumeValue, int pawValue, int pesValue,
                               int ptranspValue, int pgaValue, int pdiValue, int co2Value)
{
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

void StudySignals::Reset(int32_t offset)
{
    startOffset = offset;
    flow.Reset(uint32_t(offset));
    rawVolume.Reset(uint32_t(offset));
    volume.Reset(uint32_t(offset));
    paw.Reset(uint32_t(offset));
    pes.Reset(uint32_t(offset));
    ptransp.Reset(uint32_t(offset));
    pga.Reset(uint32_t(offset));
    pdi.Reset(uint32_t(offset));
    co2.Reset(uint32_t(offset));
}
