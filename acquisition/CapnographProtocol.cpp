/*
 * Implements the sensor's framed exchanges on a SerialPort. A command gets a 7-bit checksum
 * appended and is written whole. A reply is found by scanning for a command byte and judged by its
 * echo of the command and the setting number. The probe and the waveform start first stop any
 * continuous output. Between calls the waveform reader keeps its sync state in a CapnographStream.
 */
#include "acquisition/CapnographProtocol.h"

#include <chrono>
#include <thread>

#include "platform/SerialPort.h"

namespace {

constexpr uint32_t kBaud = 19200;
constexpr int kSearchBytes = 10;
constexpr int kSettleMs = 50;
// How far a packet search reads before it gives up for this call.
constexpr int kResyncBytes = 256;
// Packets carry CO2 offset by 1000: raw 1000 reads as 0, and smaller raw values give negative
// results.
constexpr int kCo2Offset = 1000;
// sync, CO2 high, CO2 low and the checksum: the shortest packet that holds a value.
constexpr int kMinPacketNbf = 4;

constexpr uint8_t kSettingPressure = 1;
constexpr uint8_t kSettingTemperature = 4;
constexpr uint8_t kSetting7 = 7;
constexpr uint8_t kSettingZeroGas = 9;
constexpr uint8_t kSettingGas = 11;

// Splits a value into 7-bit halves: 450 gives High 3 and Low 66, and Word turns them back into 3 *
// 128 + 66 = 450. The top bits of values of 16384 or more are lost.
uint8_t High(int v) { return static_cast<uint8_t>((v / 128) & 0x7F); }
uint8_t Low(int v) { return static_cast<uint8_t>(v & 0x7F); }
uint8_t Data(int v) { return static_cast<uint8_t>(v & 0x7F); }
int Word(const uint8_t* b) { return 128 * b[0] + b[1]; }

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs)); }

bool ReadExactly(SerialPort& port, uint8_t* buffer, size_t n)
{
    const SerialResult r = port.Read(buffer, n);
    return r.status == SerialStatus::Ok && r.count == n;
}

// Up to 10 single bytes until one passes `match`: 1 found (in b), -1 a read that brought
// nothing, -4 ten bytes without it.
template <class Match>
int SearchByte(SerialPort& port, uint8_t& b, Match match)
{
    for (int i = 0; i < kSearchBytes; ++i) {
        // A failed read ends the search with the port error at once; it is not counted as one of
        // the ten bytes.
        if (!ReadExactly(port, &b, 1))
            return kCapnographPortError;
        if (match(b))
            return kCapnographOk;
    }
    return kCapnographNoEcho;
}

bool IsCommandByte(uint8_t b) { return b >= 127; }

template <size_t N>
int Command(SerialPort& port, const uint8_t (&bytes)[N])
{
    // The extra byte holds the checksum that WriteCapnographCommand appends. The caller's second
    // byte is the NBF, so {0xC9, 0x01} sends the command, NBF 1 and the checksum alone.
    uint8_t frame[N + 1];
    for (size_t i = 0; i < N; ++i)
        frame[i] = bytes[i];
    return WriteCapnographCommand(port, frame, N);
}

// A settings command and its reply, which must echo 0x84 and the setting number and hold
// valueBytes bytes before its checksum.
template <size_t N>
int SettingExchange(SerialPort& port, const uint8_t (&bytes)[N], CapnographReply& reply, size_t valueBytes)
{
    const int written = Command(port, bytes);
    if (written != kCapnographOk)
        return written;
    const int read = ReadCapnographReply(port, reply);
    if (read != kCapnographOk)
        return read;
    // The reply must be a settings reply and echo the setting number (the command's bytes[2]) in
    // its bytes[0]. Its NBF must cover that number, valueBytes values and the checksum, so
    // pressure needs NBF 4 or more.
    if (reply.command != kCapnographSettings || reply.nbf < valueBytes + 2 || reply.bytes[0] != bytes[2])
        return kCapnographBadReply;
    return kCapnographOk;
}

int ReadSetting(SerialPort& port, uint8_t number, CapnographReply& reply, size_t valueBytes)
{
    return SettingExchange(port, {kCapnographSettings, 0x02, number}, reply, valueBytes);
}

} // namespace

uint8_t CapnographChecksum(const uint8_t* bytes, size_t n)
{
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    // The checksum makes the sum of all bytes, the checksum included, a multiple of 128. For
    // {0x80, 0x01} the sum is 129 and -129 & 0x7F is 127, so 129 + 127 = 256.
    return static_cast<uint8_t>(-sum & 0x7F);
}

void AppendCapnographChecksum(uint8_t* bytes, size_t n) { bytes[n] = CapnographChecksum(bytes, n); }

bool CheckCapnographChecksum(const uint8_t* bytes, size_t n)
{
    return n > 0 && bytes[n - 1] == CapnographChecksum(bytes, n - 1);
}

int WriteCapnographCommand(SerialPort& port, uint8_t* bytes, size_t n)
{
    AppendCapnographChecksum(bytes, n);
    const SerialResult r = port.Write(bytes, n + 1);
    return r.status == SerialStatus::Ok && r.count == n + 1 ? kCapnographOk : kCapnographPortError;
}

int ReadCapnographReply(SerialPort& port, CapnographReply& reply)
{
    uint8_t b = 0;
    // Bytes before the command byte are dropped. After ten bytes without one the result is the
    // no-echo code.
    const int found = SearchByte(port, b, IsCommandByte);
    if (found != kCapnographOk)
        return found;
    reply.command = b;
    if (!ReadExactly(port, &reply.nbf, 1))
        return kCapnographPortError;
    Settle();
    // A command byte where the length belongs: the reply is broken, and no length to trust.
    if (reply.nbf > CapnographReply::kMaxBytes)
        return kCapnographBadReply;
    return ReadExactly(port, reply.bytes, reply.nbf) ? kCapnographOk : kCapnographPortError;
}

int ConfigureCapnographPort(SerialPort& port)
{
    if (!port.Configure(kBaud))
        return kCapnographPortError;
    // Read interval 50 ms, read and write totals 10 ms a byte plus 50 ms.
    port.SetTimeouts({50, 10, 50, 10, 50});
    // A freshly opened port starts empty, as on the sensor's home platform.
    port.Purge();
    return kCapnographOk;
}

bool ProbeCapnograph(SerialPort& port)
{
    uint8_t b = 0;
    // Every step must succeed in order, and the first command byte after Stop must be the Stop
    // echo itself.
    if (Command(port, {kCapnographStopContinuous, 0x01}) != kCapnographOk)
        return false;
    Settle();
    if (SearchByte(port, b, IsCommandByte) != kCapnographOk || b != kCapnographStopContinuous)
        return false;
    if (Command(port, {kCapnographIdentify, 0x02, 0x00}) != kCapnographOk)
        return false;
    Settle();
    if (SearchByte(port, b, IsCommandByte) != kCapnographOk || b != kCapnographIdentify)
        return false;
    uint8_t nbf = 0;
    uint8_t bytes[CapnographReply::kMaxBytes];
    if (!ReadExactly(port, &nbf, 1) || nbf > CapnographReply::kMaxBytes || !ReadExactly(port, bytes, nbf))
        return false;
    // The identification must carry more than two bytes after its NBF. Its content is read but not
    // kept.
    return nbf > 2;
}

int StartCapnographWaveform(SerialPort& port, CapnographStream& stream)
{
    // This is set first, so whatever the outcome the next packet read begins with a search.
    stream.resync = true;
    uint8_t b = 0;
    int r = Command(port, {kCapnographStopContinuous, 0x01});
    if (r != kCapnographOk)
        return r;
    // Only the exact Stop echo ends this search. Any search failure, a port error included, is
    // reported as no echo.
    if (SearchByte(port, b, [](uint8_t x) { return x == kCapnographStopContinuous; }) != kCapnographOk)
        return kCapnographNoEcho;
    uint8_t rest[2];
    if (!ReadExactly(port, rest, 2))
        return kCapnographPortError;
    r = Command(port, {kCapnographWaveform, 0x02, 0x00});
    if (r != kCapnographOk)
        return r;
    if (SearchByte(port, b, [](uint8_t x) { return x == kCapnographWaveform; }) != kCapnographOk)
        return kCapnographNoEcho;
    return kCapnographOk;
}

int ReadCapnographPacket(SerialPort& port, CapnographStream& stream)
{
    uint8_t frame[2 + CapnographReply::kMaxBytes];
    // Searching reads single bytes until the waveform command byte, at most 256. If none of them
    // is that byte, the result is a bad reply and the next call searches again.
    if (stream.resync) {
        bool found = false;
        for (int i = 0; i < kResyncBytes && !found; ++i) {
            if (!ReadExactly(port, frame, 1))
                return kCapnographPortError;
            found = frame[0] == kCapnographWaveform;
        }
        if (!found)
            return kCapnographBadReply;
        if (!ReadExactly(port, frame + 1, 1))
            return kCapnographPortError;
    } else if (!ReadExactly(port, frame, 2)) {
        stream.resync = true;
        return kCapnographPortError;
    }
    // This is set before the checks below, so any failure from here on leaves the next call
    // searching. Only a packet that passes every check clears it.
    stream.resync = true;
    const uint8_t nbf = frame[1];
    // An NBF below 4 cannot hold the sync, both CO2 bytes and the checksum. An NBF above 127 would
    // overflow the frame.
    if (frame[0] != kCapnographWaveform || nbf < kMinPacketNbf || nbf > CapnographReply::kMaxBytes)
        return kCapnographBadReply;
    uint8_t* body = frame + 2;
    if (!ReadExactly(port, body, nbf))
        return kCapnographPortError;
    for (size_t i = 0; i < nbf; ++i) {
        if (body[i] >= 0x80)
            return kCapnographBadReply;
    }
    // The checksum also covers the command byte and the NBF: nbf + 2 bytes, the last of which is
    // the checksum.
    if (!CheckCapnographChecksum(frame, nbf + 2u))
        return kCapnographBadReply;
    stream.resync = false;
    // body: sync, CO2 high, CO2 low, DPI, the DPI's data, checksum last.
    if (nbf >= 5 && body[3] == 1) {
        if (nbf >= 6)
            stream.status1 = body[4];
        if (nbf >= 7)
            stream.status2 = body[5];
    }
    // Example: body[1] 11 and body[2] 60 give 11 * 128 + 60 = 1468, which is returned as 468.
    return Word(body + 1) - kCo2Offset;
}

int GetCapnographSettings(SerialPort& port, int& pressure, int& temperature, int& zeroGas)
{
    CapnographReply reply;
    int r = ReadSetting(port, kSettingPressure, reply, 2);
    if (r != kCapnographOk)
        return r;
    pressure = Word(reply.bytes + 1);
    r = ReadSetting(port, kSettingTemperature, reply, 2);
    if (r != kCapnographOk)
        return r;
    // Tenths are truncated, so 357 reads as 35.
    temperature = Word(reply.bytes + 1) / 10;
    r = ReadSetting(port, kSettingZeroGas, reply, 1);
    if (r != kCapnographOk)
        return r;
    zeroGas = reply.bytes[1];
    return kCapnographOk;
}

int SetCapnographSettings(SerialPort& port, int pressure, int temperature, int zeroGas)
{
    CapnographReply reply;
    // The three settings go out in order, each waiting for its echo. The first failure skips the
    // rest, so the earlier ones may already be applied.
    int r = SettingExchange(port, {kCapnographSettings, 0x04, kSettingPressure, High(pressure), Low(pressure)},
                            reply, 0);
    if (r != kCapnographOk)
        return r;
    // Whole degrees go out as tenths: 35 is sent as 350, which is High 2 and Low 94.
    const int tenths = temperature * 10;
    r = SettingExchange(port, {kCapnographSettings, 0x04, kSettingTemperature, High(tenths), Low(tenths)}, reply,
                        0);
    if (r != kCapnographOk)
        return r;
    return SettingExchange(port, {kCapnographSettings, 0x03, kSettingZeroGas, Data(zeroGas)}, reply, 0);
}

int GetCapnographGasCompensation(SerialPort& port, int& balanceGas, int& o2Compensation, int& agent)
{
    CapnographReply reply;
    const int r = ReadSetting(port, kSettingGas, reply, 4);
    if (r != kCapnographOk)
        return r;
    // The reply holds O2 compensation, then balance gas, then the agent as two bytes of tenths,
    // truncated here to whole per cent.
    o2Compensation = reply.bytes[1];
    balanceGas = reply.bytes[2];
    agent = Word(reply.bytes + 3) / 10;
    return kCapnographOk;
}

int SetCapnographGasCompensation(SerialPort& port, int balanceGas, int o2Compensation, int agent)
{
    CapnographReply reply;
    const int tenths = agent * 10;
    // NBF 6 covers the setting number, four value bytes and the checksum.
    return SettingExchange(port,
                           {kCapnographSettings, 0x06, kSettingGas, Data(o2Compensation), Data(balanceGas),
                            High(tenths), Low(tenths)},
                           reply, 0);
}

int SendCapnographZero(SerialPort& port) { return Command(port, {kCapnographZero, 0x01}); }

int SendCapnographSetting7(SerialPort& port)
{
    CapnographReply reply;
    return SettingExchange(port, {kCapnographSettings, 0x03, kSetting7, 0x00}, reply, 0);
}
