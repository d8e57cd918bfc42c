/*
 * Passes offset, count and values through to the channel buffer; with no buffer each of them reads
 * 0, so nothing is stored.
 */
#include "app/plot/PlotSampleSource.h"

#include "model/TDataBuffer.h"

uint32_t DataBufferSamples::Offset() const { return buffer ? buffer->Offset() : 0; }

uint32_t DataBufferSamples::Count() const { return buffer ? buffer->GetCount() : 0; }

int DataBufferSamples::ValueAt(uint32_t sample) const { return buffer ? buffer->GetAt(sample) : 0; }
