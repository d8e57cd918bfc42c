// The CO2 sensor's frames, byte for byte, against a sensor played by the test on a pseudo-terminal:
// its replies are written before the call, what the host sent is read back after it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acquisition/CapnographProtocol.h"
#include "platform/SerialPort.h"
#include "tools/sim/PseudoTerminal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the checksum over every byte so far. Every frame in these tests, sent or received, is
// compared in this form.
Bytes Framed(Bytes b)
{
    b.push_back(CapnographChecksum(b.data(), b.size()));
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A waveform packet with DPI 1 and both status bytes: NBF 7.
Bytes Packet(int co2, uint8_t status1 = 0, uint8_t status2 = 0, uint8_t sync = 0x21)
{
    // CO2 travels offset by 1000, in two 7-bit bytes with the high one first. For example 512
    // becomes 1512 = 11·128 + 104, which is 0x0B 0x68, the pair in the hand-built frames below;
    // -40 becomes 960, which is 7 and 64.
    const int v = co2 + 1000;
    // The length byte counts the bytes after it, checksum included: sync, two CO2 bytes, DPI and
    // two status bytes, plus the checksum, make 7. The same holds for kStopEcho, whose length of 1
    // is its checksum alone.
    return Framed({0x80, 0x07, sync, uint8_t(v / 128), uint8_t(v % 128), 0x01, status1, status2});
}

Bytes Repeat(const Bytes& b, int times)
{
    Bytes all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), b.begin(), b.end());
    return all;
}

Bytes Without(Bytes b, size_t index)
{
    // Dropping one byte plays a byte lost on the line.
    b.erase(b.begin() + static_cast<long>(index));
    return b;
}

const Bytes kStopEcho = Framed({0xC9, 0x01});
const Bytes kIdentity = Framed({0xCA, 0x05, 0x00, 0x05, 0x01, 0x26});
// A setting echo carries the setting number and then its value. Setting 1 holds 0x05 0x78 = 5·128
// + 120 = 760, the pressure read back below.
const Bytes kSettingEcho1 = Framed({0x84, 0x04, 0x01, 0x05, 0x78});
// 0x02 0x5E = 2·128 + 94 = 350. It is what the settings call sends for 35 degrees and what is read
// back as 35.
const Bytes kSettingEcho4 = Framed({0x84, 0x04, 0x04, 0x02, 0x5E});
const Bytes kSettingEcho9 = Framed({0x84, 0x03, 0x09, 0x00});
const Bytes kSettingEcho11 = Framed({0x84, 0x06, 0x0B, 21, 1, 0x00, 0x32});

// A case of a table: the sensor's replies and what the call gives for them.
struct ReplyCase
{
    const char* name;
    Bytes replies;
    int result;
};

struct CapnographProtocol : ::testing::Test
{
    // The test plays the sensor on the pseudo-terminal's master side; port opens the slave path as
    // it would a real device.
    PseudoTerminal sensor;
    SerialPort port;

    void SetUp() override
    {
        ASSERT_TRUE(sensor.IsOpen());
        ASSERT_TRUE(port.Open(sensor.SlavePath()));
        ASSERT_EQ(ConfigureCapnographPort(port), kCapnographOk);
    }
    // Replies are written before the call, so they already wait in the port when the call reads.
    void Reply(const Bytes& b) { ASSERT_EQ(sensor.Write(b), b.size()); }
    Bytes Sent() { return sensor.Read(200); }
    // A case of a table: the line emptied both ways, then the sensor's replies.
    void Fresh(const Bytes& replies)
    {
        // Purge drops replies left unread by the case before. Read(0) drains what the host sent
        // earlier, so Sent sees only this case's frames.
        port.Purge();
        sensor.Read(0);
        Reply(replies);
    }
    void ExpectResults(const std::vector<ReplyCase>& cases, const std::function<int()>& call)
    {
        for (const ReplyCase& c : cases) {
            SCOPED_TRACE(c.name);
            Fresh(c.replies);
            EXPECT_EQ(call(), c.result);
        }
    }
};

// 0x84 + 0x02 + 0x04 = 0x8A; its low seven bits are 0x0A, and 0x80 - 0x0A = 0x76. The sum of a
// whole frame is therefore a multiple of 128.
TEST_F(CapnographProtocol, ChecksumIsTheNegatedSevenBitSum)
{
    const uint8_t readSetting4[] = {0x84, 0x02, 0x04, 0x76};
    EXPECT_EQ(CapnographChecksum(readSetting4, 3), 0x76);
    EXPECT_TRUE(CheckCapnographChecksum(readSetting4, 4));
    uint8_t frame[4] = {0x84, 0x02, 0x04, 0x00};
    AppendCapnographChecksum(frame, 3);
    EXPECT_EQ(frame[3], 0x76);
}

TEST_F(CapnographProtocol, EachCommandSendsItsFrames)
{
    struct Case
    {
        const char* name;
        Bytes replies;
        std::function<int(SerialPort&)> call;
        int result;
        Bytes sent;
    };
    // Each case gives the sensor's replies, the call, its result and every byte the host must
    // send. The zero command gets no reply and still succeeds. The probe sends the stop and then
    // an identity request. The read-back requests carry no value bytes.
    const std::vector<Case> cases = {
        {"settings: pressure 760, 35 deg C, room air", Join({kSettingEcho1, kSettingEcho4, kSettingEcho9}),
         [](SerialPort& p) { return SetCapnographSettings(p, 760, 35, 1); }, kCapnographOk,
         Join({Framed({0x84, 0x04, 0x01, 0x05, 0x78}), Framed({0x84, 0x04, 0x04, 0x02, 0x5E}),
               Framed({0x84, 0x03, 0x09, 0x01})})},
        {"gas: N2O, O2 21 %, agent 5 %", kSettingEcho11,
         [](SerialPort& p) { return SetCapnographGasCompensation(p, 1, 21, 5); }, kCapnographOk,
         Framed({0x84, 0x06, 0x0B, 21, 1, 0x00, 0x32})},
        {"read back", Join({kSettingEcho1, kSettingEcho4, kSettingEcho9}),
         [](SerialPort& p) {
             // The read-back's values are not checked here; only its frames are.
             int a, b, c;
             return GetCapnographSettings(p, a, b, c);
         },
         kCapnographOk,
         Join({Framed({0x84, 0x02, 0x01}), Bytes{0x84, 0x02, 0x04, 0x76}, Framed({0x84, 0x02, 0x09})})},
        {"setting 7", Framed({0x84, 0x03, 0x07, 0x00}), [](SerialPort& p) { return SendCapnographSetting7(p); },
         kCapnographOk, Framed({0x84, 0x03, 0x07, 0x00})},
        {"zero", {}, [](SerialPort& p) { return SendCapnographZero(p); }, kCapnographOk, Framed({0x82, 0x01})},
        {"probe", Join({kStopEcho, kIdentity}), [](SerialPort& p) { return int(ProbeCapnograph(p)); }, 1,
         Join({Framed({0xC9, 0x01}), Framed({0xCA, 0x02, 0x00})})},
        {"waveform start", Join({kStopEcho, Packet(0)}),
         [](SerialPort& p) {
             CapnographStream s;
             return StartCapnographWaveform(p, s);
         },
         kCapnographOk, Join({Framed({0xC9, 0x01}), Framed({0x80, 0x02, 0x00})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.replies);
        EXPECT_EQ(c.call(port), c.result);
        EXPECT_EQ(Sent(), c.sent);
    }
}

TEST_F(CapnographProtocol, SettingsAreReadFromTheReplies)
{
    // The gas reply's checksum is wrong: a reply is judged by its echo alone.
    Bytes gas = kSettingEcho11;
    // The gas reply's checksum is spoiled and the call still succeeds.
    gas.back() ^= 0x55;
    Reply(Join({kSettingEcho1, kSettingEcho4, kSettingEcho9, gas}));
    int pressure = 0, temperature = 0, zero = -1, balance = 0, o2 = 0, agent = 0;
    // All four replies are queued at once: GetCapnographSettings takes the first three and
    // GetCapnographGasCompensation the fourth.
    ASSERT_EQ(GetCapnographSettings(port, pressure, temperature, zero), kCapnographOk);
    ASSERT_EQ(GetCapnographGasCompensation(port, balance, o2, agent), kCapnographOk);
    EXPECT_EQ(pressure, 760);
    EXPECT_EQ(temperature, 35);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(balance, 1);
    // The gas echo holds O2 21, balance 1 and the agent as 0x00 0x32 = 50, read as 5.
    EXPECT_EQ(o2, 21);
    EXPECT_EQ(agent, 5);
}

TEST_F(CapnographProtocol, RepliesAreJudgedByTheirEcho)
{
    // A wrong setting number, a wrong command, or a length leaving no room for the value gives
    // BadReply. A length byte with the high bit set gives BadReply too. Ten bytes without the echo
    // give NoEcho. Silence or a frame cut short gives PortError.
    const std::vector<ReplyCase> cases = {
        {"another setting echoed", Framed({0x84, 0x04, 0x04, 0x05, 0x78}), kCapnographBadReply},
        {"another command echoed", Framed({0x85, 0x04, 0x01, 0x05, 0x78}), kCapnographBadReply},
        {"no room for the value", Framed({0x84, 0x02, 0x01}), kCapnographBadReply},
        {"a command byte for a length", {0x84, 0x90, 0x01, 0x05}, kCapnographBadReply},
        {"ten bytes, no command byte", Bytes(10, 0x11), kCapnographNoEcho},
        {"no answer", {}, kCapnographPortError},
        {"cut short", {0x84, 0x04, 0x01}, kCapnographPortError},
    };
    ExpectResults(cases, [this] {
        // The -7 sentinels show whether a refused reply wrote anything.
        int pressure = -7, temperature = -7, zero = -7;
        const int result = GetCapnographSettings(port, pressure, temperature, zero);
        EXPECT_EQ(pressure, -7) << "nothing taken from a refused reply";
        return result;
    });
}

// Found only when the stop echo comes first and a full identity follows. A waveform packet ahead
// of the stop echo, or frames of another kind of device, fail the probe.
TEST_F(CapnographProtocol, ProbeTakesOnlyTheSensorsAnswers)
{
    // The result: found or not.
    const std::vector<ReplyCase> cases = {
        {"sensor", Join({kStopEcho, kIdentity}), true},
        {"silent", {}, false},
        {"stop answered, identity not", kStopEcho, false},
        {"identity too short", Join({kStopEcho, Framed({0xCA, 0x02, 0x00})}), false},
        {"a streaming sensor's packet first", Join({Packet(100), kStopEcho, kIdentity}), false},
        {"monitor frames", Repeat({0x55, 0x05, 0x81, 0x92, 0x10}, 6), false},
    };
    ExpectResults(cases, [this] { return int(ProbeCapnograph(port)); });
}

// Status bytes are taken only when DPI is 1 and the length leaves room for them. "Room for status
// 1 only" sets status1 alone. Without a DPI byte the CO2 still decodes: 0x07 0x68 = 1000, which is
// 0.
TEST_F(CapnographProtocol, PacketGivesCo2AndStatusBytesItReallyHolds)
{
    struct Case
    {
        const char* name;
        Bytes packet;
        int co2;
        uint8_t status1, status2; // before: 0x11, 0x22
    };
    const std::vector<Case> cases = {
        {"both status bytes", Packet(512, 0x08, 0x09), 512, 0x08, 0x09},
        {"CO2 bytes 0x0B 0x68", Framed({0x80, 0x05, 0x00, 0x0B, 0x68, 0x00}), 512, 0x11, 0x22},
        {"DPI 1 but no room for status", Framed({0x80, 0x05, 0x00, 0x0B, 0x68, 0x01}), 512, 0x11, 0x22},
        {"room for status 1 only", Framed({0x80, 0x06, 0x00, 0x0B, 0x68, 0x01, 0x03}), 512, 0x03, 0x22},
        {"other DPI", Framed({0x80, 0x07, 0x00, 0x0B, 0x68, 0x02, 0x03, 0x04}), 512, 0x11, 0x22},
        {"no DPI", Framed({0x80, 0x04, 0x00, 0x07, 0x68}), 0, 0x11, 0x22},
        {"below the offset", Packet(-40), -40, 0x00, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply(c.packet);
        CapnographStream stream;
        // Preset values show which status bytes a packet overwrote and which it left alone.
        stream.status1 = 0x11;
        stream.status2 = 0x22;
        EXPECT_EQ(ReadCapnographPacket(port, stream), c.co2);
        EXPECT_EQ(stream.status1, c.status1);
        EXPECT_EQ(stream.status2, c.status2);
        // A well-formed packet never sets resync.
        EXPECT_FALSE(stream.resync);
    }
}

TEST_F(CapnographProtocol, DamagedStreamGivesNoFalseValueAndRegainsStep)
{
    // Every good packet holds 512; the damaged bytes come from packets of 3000, so a damaged
    // packet taken as good would show.
    const Bytes wrong = Packet(3000);
    // Ten bytes a packet: out of step by one, a two-byte read would never meet 0x80 again.
    const Bytes even = Framed({0x80, 0x08, 0x00, 0x20, 0x30, 0x01, 0x00, 0x00, 0x00});
    struct Case
    {
        const char* name;
        Bytes damage;
        Bytes good;
    };
    const std::vector<Case> cases = {
        {"garbage", {0x13, 0xFF, 0x80, 0x01, 0x7F, 0x85, 0x22, 0x80}, Packet(512)},
        {"lost length byte", Without(wrong, 1), Packet(512)},
        {"lost CO2 high byte", Without(wrong, 3), Packet(512)},
        {"lost checksum", Without(wrong, 8), Packet(512)},
        {"wrong checksum", Join({Bytes(wrong.begin(), wrong.end() - 1), {0x00}}), Packet(512)},
        {"length beyond the buffer", {0x80, 0xFF, 0x01, 0x02, 0x03}, Packet(512)},
        {"length of 127", {0x80, 0x7F, 0x01, 0x02, 0x03}, Packet(512)},
        {"too short for CO2", Framed({0x80, 0x03, 0x00, 0x0B}), Packet(512)},
        {"even length, one byte off", Bytes(even.begin() + 1, even.end()),
         Framed({0x80, 0x08, 0x00, 0x0B, 0x68, 0x01, 0x00, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // After the damage come 20 good packets, more than enough for the reader to find its step
        // again.
        Fresh(Join({c.damage, Repeat(c.good, 20)}));
        CapnographStream stream;
        stream.resync = false; // in step as far as the reader knows
        bool regained = false;
        // Up to 30 reads are allowed. Negative results are refusals; the first non-negative value
        // must be a good packet's 512, never a damaged packet's 3000 or a byte pair taken out of
        // step.
        for (int i = 0; i < 30 && !regained; ++i) {
            const int v = ReadCapnographPacket(port, stream);
            if (v >= 0) {
                ASSERT_EQ(v, 512) << "read " << i;
                regained = true;
            }
        }
        EXPECT_TRUE(regained);
    }
}

TEST_F(CapnographProtocol, PacketsAfterTheWaveformStartAreReadInStep)
{
    // The start's search for 0x80 leaves the rest of the first packet unread.
    Reply(Join({kStopEcho, Repeat(Packet(700), 3)}));
    CapnographStream stream;
    // The start takes the stop echo and at least the first packet's 0x80 byte.
    ASSERT_EQ(StartCapnographWaveform(port, stream), kCapnographOk);
    // Exactly two whole packets remain after the start, so the first of the three packets was used
    // up by it.
    EXPECT_EQ(ReadCapnographPacket(port, stream), 700);
    EXPECT_EQ(ReadCapnographPacket(port, stream), 700);
    EXPECT_EQ(ReadCapnographPacket(port, stream), kCapnographPortError) << "nothing more came";
}

// Every failure, silence included, gives NoEcho here, unlike GetCapnographSettings, where silence
// gives PortError.
TEST_F(CapnographProtocol, WaveformStartNeedsBothEchoes)
{
    const std::vector<ReplyCase> cases = {
        {"stop not echoed", Bytes(10, 0x90), kCapnographNoEcho},
        {"stream not started", Join({kStopEcho, Bytes(10, 0x90)}), kCapnographNoEcho},
        {"silent", {}, kCapnographNoEcho},
    };
    ExpectResults(cases, [this] {
        CapnographStream stream;
        return StartCapnographWaveform(port, stream);
    });
}

} // namespace
