/*
 * Drives the simulated CO2 sensor from the host end of its link, one byte at a time. Host appends
 * the checksum to every frame it sends and reads each reply as a code byte, a length byte and that
 * many further bytes, the last being the checksum. One test sends query and set frames, checks
 * each echo, and reads the simulator's kept settings after Stop. The other starts the stream,
 * follows a change of the source value into the packets, stops and unplugs, and sees the host's
 * port report a hang-up.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/SerialPort.h"
#include "tools/sim/CapnographSimulator.h"

namespace {

// The host side, speaking the sensor's frames byte by byte.
struct Host
{
    explicit Host(const std::string& path)
    {
        // Configure runs only on a port that opened; the tests assert IsOpen after building a
        // Host.
        if (port.Open(path))
            port.Configure(19200);
        port.SetTimeouts({50, 10, 50, 10, 50});
    }

    void Send(std::vector<uint8_t> bytes)
    {
        // The checksum covers every byte before it, code and length included, so {0x84, 0x02,
        // 0x04} goes out as four bytes.
        bytes.push_back(CapnographSimulator::Checksum(bytes));
        port.Write(bytes.data(), bytes.size());
    }

    // The next frame that starts with `code`: the bytes before it are skipped (at most `skip`).
    std::vector<uint8_t> Frame(uint8_t code, int skip = 10)
    {
        uint8_t b = 0;
        // Up to skip+1 bytes are read looking for the code, so skip 0 demands it as the very next
        // byte; if none matches, b holds the last byte read and the check below returns empty.
        for (int i = 0; i <= skip; ++i) {
            if (!ReadByte(b))
                return {};
            if (b == code)
                break;
        }
        if (b != code)
            return {};
        std::vector<uint8_t> frame{b};
        if (!ReadByte(b))
            return {};
        frame.push_back(b);
        // frame[1] counts the bytes after it, checksum included: a length of 4 gives a 6-byte
        // frame.
        for (int i = 0; i < frame[1]; ++i) {
            if (!ReadByte(b))
                return {};
            frame.push_back(b);
        }
        return frame;
    }

    // Waits for the byte as long as a busy machine may keep the simulator from sending it; the
    // limit only keeps a broken run from hanging.
    bool ReadByte(uint8_t& b)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            const SerialResult r = port.Read(&b, 1);
            // A non-Ok status, such as HungUp after the sensor is unplugged, ends the read at
            // once; a read that returns no byte just loops.
            if (r.status != SerialStatus::Ok)
                return false;
            if (r.count == 1)
                return true;
        }
        return false;
    }

    SerialPort port;
};

// An empty frame fails; otherwise the checksum is recomputed over all bytes but the last and
// compared with it.
bool ChecksumHolds(const std::vector<uint8_t>& frame)
{
    return !frame.empty()
           && CapnographSimulator::Checksum(std::vector<uint8_t>(frame.begin(), frame.end() - 1)) == frame.back();
}

TEST(CapnographSimulator, AnswersTheProbeAndKeepsItsSettings)
{
    CapnographSimulator sensor([] { return 0; });
    ASSERT_TRUE(sensor.Plug()) << sensor.Error();
    sensor.Start();
    Host host(sensor.SlavePath());
    ASSERT_TRUE(host.port.IsOpen());

    host.Send({0xC9, 0x01});
    // Size 3 is the code, a length of 1 and the checksum.
    EXPECT_EQ(host.Frame(0xC9, 0).size(), 3u);
    host.Send({0xCA, 0x02, 0x00});
    const auto id = host.Frame(0xCA, 0);
    ASSERT_GE(id.size(), 2u);
    EXPECT_GT(id[1], 2);
    EXPECT_TRUE(ChecksumHolds(id));

    EXPECT_EQ(CapnographSimulator::Checksum({0x84, 0x02, 0x04}), 0x76);
    host.Send({0x84, 0x02, 0x04});
    // Setting 4 comes back as 350 split into two 7-bit halves, 350/128 = 2 and 350%128 = 94, then
    // the checksum.
    EXPECT_EQ(host.Frame(0x84, 0), (std::vector<uint8_t>{0x84, 0x04, 0x04, 350 / 128, 350 % 128, 0x14}));

    // 740 = 5*128 + 100, hence 0x05 and 0x64.
    host.Send({0x84, 0x04, 0x01, 0x05, 0x64}); // 740 mmHg
    const auto echo = host.Frame(0x84, 0);
    ASSERT_EQ(echo.size(), 6u);
    EXPECT_EQ(128 * echo[3] + echo[4], 740);
    host.Send({0x84, 0x03, 0x09, 0x00});
    EXPECT_EQ(host.Frame(0x84, 0).size(), 5u);
    // No reply is read for 0x82; the ZeroCount of 1 at the end counts it.
    host.Send({0x82, 0x01});
    host.Send({0x84, 0x06, 0x0B, 21, 1, 0, 5});
    EXPECT_EQ(host.Frame(0x84, 0), (std::vector<uint8_t>{0x84, 0x06, 0x0B, 21, 1, 0, 5,
                                                          CapnographSimulator::Checksum({0x84, 0x06, 0x0B, 21, 1, 0, 5})}));
    sensor.Stop();
    EXPECT_EQ(sensor.Setting(1), 740);
    EXPECT_EQ(sensor.Setting(9), 0);
    EXPECT_EQ(sensor.ZeroCount(), 1);
}

TEST(CapnographSimulator, StreamsTheSourceCo2UntilStopped)
{
    std::atomic<int> co2{512};
    CapnographSimulator sensor([&] { return co2.load(); });
    ASSERT_TRUE(sensor.Plug()) << sensor.Error();
    sensor.SetStatus(0, 0x09);
    sensor.Start();
    Host host(sensor.SlavePath());

    host.Send({0x80, 0x02, 0x00});
    for (int i = 0; i < 5; ++i) {
        const auto packet = host.Frame(0x80);
        ASSERT_EQ(packet.size(), 9u);
        EXPECT_TRUE(ChecksumHolds(packet));
        EXPECT_EQ(packet[3], 0x0B);
        EXPECT_EQ(packet[4], 0x68);
        // 512 is streamed offset by 1000: 1512 = 11*128 + 104, which is 0x0B and 0x68.
        EXPECT_EQ(128 * packet[3] + packet[4] - 1000, 512);
        EXPECT_EQ(packet[5], 1); // DPI: status bytes follow
        EXPECT_EQ(packet[7], 0x09);
    }
    co2 = 3800;
    std::vector<uint8_t> packet;
    // Packets already queued still carry 512, so up to 50 are read until one shows 3800, sent as
    // 4800 = 37*128 + 64; the size check keeps the indices in range for an empty frame.
    for (int i = 0; i < 50 && (packet.size() < 5 || 128 * packet[3] + packet[4] - 1000 != 3800); ++i)
        packet = host.Frame(0x80);
    ASSERT_EQ(packet.size(), 9u);

    host.Send({0xC9, 0x01});
    // Skip 100 because stream packets sent before the reply lie ahead of it.
    EXPECT_EQ(host.Frame(0xC9, 100).size(), 3u);
    sensor.Stop();
    EXPECT_FALSE(sensor.Streaming());
    EXPECT_TRUE(sensor.NextPacket().empty());

    sensor.Unplug();
    uint8_t b = 0;
    // After Unplug the host's read fails with HungUp instead of timing out.
    EXPECT_EQ(host.port.Read(&b, 1).status, SerialStatus::HungUp);
}

} // namespace
