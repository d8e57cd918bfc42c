// A recording with both simulated devices through the real workers: discovery of the monitor and
// the CO2 sensor, the sensor's first Start and reader thread, the monitor-reading thread with the
// per-byte CO2 interpolation, the parser, the per-frame pipeline and the study-file writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "acquisition/Capnograph.h"
#include "acquisition/MonitorLink.h"
#include "acquisition/TThreadConnectionManager.h"
#include "acquisition/TThreadMainAcquisition.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "tools/sim/CapnographSimulator.h"
#include "tests/fixtures/FakeCapnographStartUi.h"
#include "tests/fixtures/FakeD2xx.h"
#include "tools/sim/MonitorSimulator.h"
#include "tests/fixtures/RecordingView.h"
#include "tests/fixtures/StudyRecorder.h"
#include "tests/fixtures/TestStudyReader.h"
#include "tests/fixtures/WaitUntil.h"
#include "tests/fixtures/ScratchFolder.h"

namespace {

SyntheticLungParams Lung()
{
    SyntheticLungParams p;
    p.deviceType = 4;
    p.rate = 30;
    return p;
}

struct CapnographEndToEnd : ::testing::Test
{
    ScratchFolder dir{"vantco2rec"};
    std::string studyPath;
    std::atomic<int> co2{1000};
    MonitorSimulator monitor{Lung()};
    CapnographSimulator sensor{[this] { return co2.load(); }};
    RecordingView view;
    FakeD2xx d2xx;
    // Declared in the order the program builds them; the threads go first at the end.
    std::unique_ptr<StudyRecorder> recorder;
    std::unique_ptr<Capnograph> capnograph;
    std::unique_ptr<MonitorLink> link;
    std::unique_ptr<TThreadConnectionManager> discovery;
    std::unique_ptr<TThreadMainAcquisition> reading;

    void SetUp() override
    {
        ASSERT_TRUE(dir.Made());
        studyPath = (dir / "Patient.vant").string();
        const std::string monitorPath = (dir / "monitor").string(), sensorPath = (dir / "co2").string();
        ASSERT_TRUE(monitor.SetLinkPath(monitorPath));
        ASSERT_TRUE(sensor.SetLinkPath(sensorPath));
        ASSERT_TRUE(monitor.Plug()) << monitor.Error();
        ASSERT_TRUE(sensor.Plug()) << sensor.Error();
        setenv("VANTORIA_SERIAL_PORTS", (monitorPath + ":" + sensorPath).c_str(), 1);
        monitor.Start(2.0);
        sensor.Start();

        recorder = std::make_unique<StudyRecorder>("", [this] { return capnograph->IsCapnographOpen(); });
        capnograph = std::make_unique<Capnograph>(
            view, Capnograph::Options{100.0, true, (dir / "Vantoria_1.38b.ini").string(),
                                      [this] { return link->MonitorPortPath(); }, {}});
        link = std::make_unique<MonitorLink>(
            d2xx, recorder->Parser(), view,
            MonitorLink::Hooks{{},
                               [this] { return capnograph->CheckCapnographPort(); },
                               [this](LinkWait& wait) { capnograph->SearchCapnograph(wait); },
                               [this] { return capnograph->LatestCo2(); }});
        discovery = std::make_unique<TThreadConnectionManager>(*link);
        discovery->Start();
        ASSERT_TRUE(view.WaitFor(RecordingView::Panel(1, MonitorLink::kReady)));
    }
    void TearDown() override
    {
        reading.reset();
        discovery.reset();
        link.reset();
        capnograph.reset();
        recorder.reset();
        sensor.Stop();
        sensor.Unplug();
        monitor.Stop();
        monitor.Unplug();
        unsetenv("VANTORIA_SERIAL_PORTS");
    }

    // Start as the main window runs it, with autoStart: no dialogs.
    void Start()
    {
        FakeCapnographStartUi ui((dir / "Vantoria_1.38b.ini").string());
        capnograph->StartCapnograph(ui);
        ASSERT_TRUE(ui.messages.empty());
        ASSERT_TRUE(recorder->Restart(studyPath));
        link->MarkStudyDevices();
        reading = std::make_unique<TThreadMainAcquisition>(*link);
        reading->Start();
        link->SetAcquiring(true);
    }
    void Stop()
    {
        link->SetAcquiring(false);
        recorder->Stop();
    }

    uint32_t Processed() { return recorder->Processor().GetSampleCount(); }
    bool ProcessedReaches(uint32_t n) { return WaitUntil([&] { return Processed() >= n; }); }
    const TDataBuffer& Co2() { return *recorder->Study().GetLiveSignals()->GetCO2Buffer(); }

    // Samples from..to hold the sensor's value, bar a few dips: a packet late beyond the port
    // time-outs on a busy machine counts as CO2 0. None holds more than the sensor sent.
    void ExpectMostlyHeld(uint32_t from, uint32_t to, int value)
    {
        ASSERT_LT(from, to);
        uint32_t held = 0;
        for (uint32_t k = from; k < to; ++k) {
            ASSERT_LE(Co2().GetAt(k), value) << k;
            held += Co2().GetAt(k) == value;
        }
        EXPECT_GE(held, (to - from) * 9 / 10) << value;
    }

    // The study file: every pack follows on, its CO2 record holds the study's CO2 channel, and
    // the header counts every sample and carries the CO2-port flag.
    void ExpectFileHoldsTheCo2Channel()
    {
        TestStudyReader file(TestStudyReader::LoadFile(studyPath));
        ASSERT_TRUE(file.error.empty()) << file.error;
        EXPECT_EQ(file.header.options[0], 1);
        EXPECT_EQ(file.header.sampleCount, Processed());
        ASSERT_EQ(file.packs.size(), Processed() / 64);
        for (size_t p = 0; p < file.packs.size(); ++p) {
            const auto& pack = file.packs[p];
            ASSERT_EQ(pack.startSample, p * 64 + 1);
            ASSERT_GE(pack.records.size(), 6u);
            for (uint32_t j = 0; j < 64; ++j) {
                const uint32_t k = pack.startSample + j;
                const int counts = k == Co2().GetCount() ? Co2().GetLast() : Co2().GetAt(k);
                ASSERT_EQ(pack.records[5].I32(j), counts * 10) << k;
            }
        }
    }
};

TEST_F(CapnographEndToEnd, RecordedCo2FollowsTheSensorInterpolatedPerByte)
{
    EXPECT_EQ(view.Count(RecordingView::Panel(4, "CO2 [1]")), 1);
    Start();
    ASSERT_TRUE(WaitUntil([&] { return capnograph->LatestCo2() == 1000; }));
    const uint32_t sensorOn = Processed();
    ASSERT_TRUE(ProcessedReaches(sensorOn + 512));
    const uint32_t before = Processed();
    co2 = 3000;
    ASSERT_TRUE(ProcessedReaches(before + 512));
    // Breaths wholly after the step: their EtCO2 is the sensor's while its port is open.
    const auto breathAfterStep = [&] {
        for (TBreath* b = recorder->Study().GetFirstBreath(); b; b = b->GetNext())
            if (b->GetStart() > before + 256 && b->GetEnd() > 0)
                return b;
        return static_cast<TBreath*>(nullptr);
    };
    ASSERT_TRUE(WaitUntil([&] { return breathAfterStep() != nullptr; }));
    Stop();
    EXPECT_FLOAT_EQ(breathAfterStep()->GetEtCO2(), 30.0f);

    // Until the sensor's first reading the channel holds 0 (the stream waiting in the monitor's
    // port is parsed at once), then it rises to the sensor's 1000 and holds it up to the step,
    // then rises through values between the two readings, frame by frame, and holds 3000. A
    // packet late beyond the port time-outs on a busy machine counts as CO2 0, so a few samples
    // may dip, but none holds a value the sensor did not send.
    const TDataBuffer& c = Co2();
    const uint32_t end = c.GetCount();
    uint32_t first = 1;
    for (; first < before && c.GetAt(first) != 1000; ++first) {
        ASSERT_LT(c.GetAt(first), 1000) << first;
        ASSERT_GE(c.GetAt(first), first > 1 ? c.GetAt(first - 1) : 0) << first;
    }
    ASSERT_LE(first, sensorOn + 64);
    ExpectMostlyHeld(first, before, 1000);
    uint32_t rise = before;
    while (rise < end && c.GetAt(rise) <= 1000)
        ++rise;
    uint32_t top = rise;
    for (; top < end && c.GetAt(top) != 3000; ++top) {
        ASSERT_GT(c.GetAt(top), top == rise ? 1000 : c.GetAt(top - 1)) << top;
        ASSERT_LT(c.GetAt(top), 3000) << top;
    }
    EXPECT_GE(top - rise, 2u) << "interpolated frames between the two readings";
    ExpectMostlyHeld(top, end - 1, 3000);
    ExpectFileHoldsTheCo2Channel();
}

TEST_F(CapnographEndToEnd, SensorUnpluggedMidRecordingComesBackAndTheRecordingGoesOn)
{
    co2 = 2000;
    Start();
    ASSERT_TRUE(WaitUntil([&] { return capnograph->LatestCo2() == 2000; }));
    ASSERT_TRUE(ProcessedReaches(256));
    const int configured = sensor.CommandCount(0x84);

    sensor.Unplug();
    ASSERT_TRUE(view.WaitFor(RecordingView::Panel(4, Capnograph::kDisconnected)));
    EXPECT_EQ(capnograph->LatestCo2(), 0);
    EXPECT_FALSE(capnograph->IsCapnographOpen());
    const uint32_t gone = Processed() + 64;
    ASSERT_TRUE(ProcessedReaches(gone + 512)) << "the recording goes on without the sensor";
    const uint32_t back = Processed();

    ASSERT_TRUE(sensor.Plug()) << sensor.Error();
    ASSERT_TRUE(view.WaitFor(RecordingView::Panel(4, "CO2 [1]"), 2));
    ASSERT_TRUE(WaitUntil([&] { return capnograph->LatestCo2() == 2000; }));
    EXPECT_TRUE(capnograph->IsCapnographOpen());
    EXPECT_GE(sensor.CommandCount(0x84), configured + 5) << "the saved configuration went out again";
    const uint32_t returned = Processed();
    ASSERT_TRUE(ProcessedReaches(returned + 256));
    Stop();

    const TDataBuffer& c = Co2();
    for (uint32_t k = gone; k < back; ++k)
        ASSERT_EQ(c.GetAt(k), 0) << k;
    ExpectMostlyHeld(returned + 64, Processed() - 1, 2000);
    ExpectFileHoldsTheCo2Channel();
}

TEST_F(CapnographEndToEnd, DamagedSensorInputIsSkippedAndTheReaderRegainsStep)
{
    co2 = 1500;
    Start();
    ASSERT_TRUE(WaitUntil([&] { return capnograph->LatestCo2() == 1500; }));

    // Each fault, then a new reading that must come through.
    const std::vector<std::function<void()>> faults = {
        [&] { sensor.InjectGarbage(40); },
        [&] { sensor.LoseByte(3); },                              // the CO2 high byte
        [&] { sensor.LoseByte(1); },                              // the length
        [&] { sensor.InjectBytes({0x80, 0xFF, 0x01, 0x02}); },    // a length beyond any buffer
        [&] { sensor.InjectBytes({0x80, 0x7F, 0x01, 0x02}); },    // a length past the packet
        [&] { sensor.InjectBytes(std::vector<uint8_t>(300, 0x7E)); },
    };
    int value = 1500;
    for (size_t i = 0; i < faults.size(); ++i) {
        SCOPED_TRACE(i);
        faults[i]();
        value += 10;
        co2 = value;
        ASSERT_TRUE(WaitUntil([&] { return capnograph->LatestCo2() == value; }));
    }
    ASSERT_TRUE(ProcessedReaches(Processed() + 128));
    Stop();

    // A damaged packet taken as good would show as a value no reading had.
    const TDataBuffer& c = Co2();
    for (uint32_t k = 1; k + 1 < c.GetCount(); ++k)
        ASSERT_LE(c.GetAt(k), value) << k;
    EXPECT_EQ(view.Count(RecordingView::Panel(4, Capnograph::kDisconnected)), 0);
    ExpectFileHoldsTheCo2Channel();
}

} // namespace
