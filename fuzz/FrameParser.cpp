// The monitor byte stream through the one frame parser, with its resets in any order, into the
// acquisition's per-frame pipeline, the breath dispatch with the per-breath analyses, and the
// study-file writer (into memory).
//
// Input: chunks of [control][length][length stream bytes]; a short last chunk takes what is left.
// The control byte's low three bits pick what happens before the chunk: 0..3 nothing, 4 a device
// search (Reset), 5 Stop's checksum reset, 6 the acquisition reset of the frame state, 7 Stop and
// a new Start; its high five bits give the CO2 value that goes with the chunk's bytes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "acquisition/MonitorParser.h"
#include "analysis/CampbellAnalysis.h"
#include "analysis/PtpAnalysis.h"
#include "analysis/StressIndexAnalysis.h"
#include "tests/fixtures/MemoryStudyFile.h"
#include "tests/fixtures/StudyRecorder.h"

namespace {

// Two seconds of samples: the buffers halve within one input.
constexpr uint32_t kSignalCapacity = 512;

struct Engines
{
    PtpAnalysis ptp{{}, kSignalCapacity};
    CampbellAnalysis campbell;
    StressIndexAnalysis stressIndex{false};

    // What the analysis windows take from an announcement.
    void Scales(double flow, double pressure)
    {
        ptp.SetFlowScale(static_cast<int>(flow));
        ptp.SetPressureScale(static_cast<int>(pressure));
        campbell.SetPressureScale(static_cast<int>(pressure));
        stressIndex.SetFlowScale(static_cast<int>(flow));
        stressIndex.SetPressureScale(static_cast<int>(pressure));
    }
    // What Start resets.
    void Reset()
    {
        ptp.Reset();
        campbell.Reset();
        stressIndex.Reset();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto engines = std::make_unique<Engines>();
    // Each Start gets a disk of its own; a deque keeps the earlier ones where a closing file finds them.
    std::deque<MemoryDisk> disks;
    StudyRecorder::Options options;
    options.create = [&disks](const std::string&, bool, int&) {
        return std::make_unique<MemoryStudyFile>(disks.emplace_back());
    };
    options.signalCapacity = kSignalCapacity;
    options.ptp = &engines->ptp;
    options.campbell = &engines->campbell;
    options.stressIndex = &engines->stressIndex;
    options.onScales = [&](double flow, double pressure) { engines->Scales(flow, pressure); };
    StudyRecorder recorder(options);
    MonitorParser& parser = recorder.Parser();

    size_t i = 0;
    while (i < size) {
        const uint8_t control = data[i++];
        const size_t length = i < size ? data[i++] : 0;
        switch (control & 7) {
        case 4:
            parser.Reset();
            break;
        case 5:
            parser.ResetChecksum();
            break;
        case 6:
            parser.ResetFrameState();
            break;
        case 7:
            recorder.Restart();
            engines->Reset();
            break;
        default:
            break;
        }
        const double co2 = (control >> 3) * 137.5;
        for (const size_t end = i + length < size ? i + length : size; i < end; ++i)
            parser.ParseMonitorByte(data[i], co2);
    }
    recorder.Stop();
    return 0;
}
